// Storage for the server: one Qt SQL connection per thread over SQLite (the embedded default,
// a file in the data folder) or PostgreSQL (QPSQL), the same statements for both.
//
// Qt SQL connections belong to the thread that opened them, and the HTTP server answers on a
// pool of threads, so every thread gets its own connection on first use; it is closed when
// the thread ends. SQLite runs in WAL mode (readers never wait for the writer) with foreign
// keys on and a busy timeout; write transactions start IMMEDIATE so two writers queue on the
// lock instead of failing halfway through.
//
// Every statement binds its values (`Query::bind`); no text from a request is ever pasted into
// SQL. Failures throw `StoreError`, which the HTTP layer turns into a 503 answer.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <stdexcept>

namespace vq::store {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DbConfig {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString path;  // SQLite file
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString user, password, name;
};

// "postgres://user:pass@host:port/name" or "postgresql://…" selects PostgreSQL;
// "sqlite:///abs/path.db" or an empty text selects SQLite (empty: "<dataDir>/veltoquorin.db").
bool parseDbUrl(const QString& url, const QString& dataDir, DbConfig& out, QString* error);

class Database {
public:
    explicit Database(DbConfig config);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the calling thread's connection and brings the schema up to date. False with a
    // reason when the database cannot be reached or a migration fails.
    bool open(QString* error = nullptr);
    // The calling thread's connection, opened on first use. Throws StoreError.
    QSqlDatabase connection();
    bool isPostgres() const { return config_.kind == DbConfig::Kind::Postgres; }
    const DbConfig& config() const { return config_; }
    int schemaVersion();
    // Ends cleanly: checkpoints the SQLite log and closes the calling thread's connection.
    void close();

private:
    QString connectionName() const;
    DbConfig config_;
    int id_;
    static std::atomic<int> nextId_;
};

// One prepared statement with positional values.
class Query {
public:
    Query(Database& db, const QString& sql);
    // Schema statements, which PostgreSQL cannot prepare; they never carry values.
    static void execute(Database& db, const QString& sql);
    Query& bind(const QVariant& value);
    Query& exec();
    bool next() { return query_.next(); }
    QVariant value(int i) const { return query_.value(i); }
    QString text(int i) const { return query_.value(i).toString(); }
    qint64 integer(int i) const { return query_.value(i).toLongLong(); }
    int rowsAffected() const { return query_.numRowsAffected(); }
    // The key an "INSERT … RETURNING id" produced. Finishes the statement: SQLite refuses
    // to commit while a writing statement still has rows to hand out.
    qint64 returningId();

private:
    void failed(const char* what);
    QSqlQuery query_;
    QString sql_;
    QString connection_;
};

// A write transaction on the calling thread's connection; rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool open_ = true;
};

qint64 nowSeconds();

}  // namespace vq::store
