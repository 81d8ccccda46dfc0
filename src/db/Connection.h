#pragma once
#include "db/DbError.h"
#include "db/ParamList.h"

#include <QObject>
#include <QSqlDatabase>
#include <QVariant>
#include <functional>
#include <utility>

namespace velta::db {

// Values for named parameters, matched to ":NAME" markers without regard to case.
using Bindings = QList<std::pair<QString, QVariant>>;

enum class Backend { Unknown, SQLite, PostgreSQL };

// A parameter value as the backend stores it. SQLite keeps dates as ISO texts: a date, or a
// date and time at midnight (a date input's value), goes in as "YYYY-MM-DD", the text the
// database's DATE columns hold, so that "COL BETWEEN :INI AND :FIM" takes in the last day as it
// does on PostgreSQL; other values go in as they are.
QVariant storedValue(const QVariant& value, Backend backend);

// The database connection every statement of the module runs on.
//
// Its parameters are a NAME=VALUE list ("DataBase", "User_Name", "PASSWORD", ...). It stays
// closed until the first statement needs it, then opens with whatever the parameters say at
// that moment, and runs the BeforeConnect / AfterConnect handlers around each connect.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    ParamList& Params() { return params_; }
    const ParamList& Params() const { return params_; }

    // Which backend the "DataBase" parameter names: "postgresql://..." (or "postgres://")
    // is PostgreSQL; "sqlite:PATH" or a plain path is SQLite; anything else, for example
    // "oracle://x", is Unknown.
    static Backend backendOf(const QString& database);
    Backend backend() const { return backendOf(params_.value(QStringLiteral("DataBase"))); }

    bool Connected() const;
    // Opens the connection if it is closed (DbError on failure).
    void Open();
    void Close();
    // How many times the connection has connected (for tests and tracing).
    int connectCount() const { return connectCount_; }

    // The driver connection, opened on demand.
    QSqlDatabase database();

    // The bound on a stalled PostgreSQL server: how long one statement may run, in seconds,
    // from the "STATEMENT TIMEOUT" parameter (a whole number; 0: no bound), else the build's
    // default. Each connect sets it on the server session, with TCP keepalives so that a
    // server that vanishes from the network is noticed (see postgresConnectOptions).
    int statementTimeoutSeconds() const;
    static int defaultStatementTimeoutSeconds();
    // The libpq options of a connect: connect timeout, keepalives, TCP user timeout and
    // the statement timeout in seconds (0 leaves the server's setting).
    static QString postgresConnectOptions(int statementTimeoutSeconds);
    // The text of a driver error for the user, secrets redacted; a statement the server
    // cancelled at the statement timeout is said in plain words.
    QString errorText(const QSqlError& error) const;
    // Seconds a statement may wait for a PostgreSQL server past its statement timeout before
    // the client gives up on the connection (see StatementDeadline).
    static constexpr int kClientGraceSeconds = 5;

    // Runs once per connect, before the driver opens.
    std::function<void(Connection&)> BeforeConnect;
    // Runs once per connect, after the driver opened; an exception thrown here closes the
    // connection again and propagates to the statement that caused the connect.
    std::function<void(Connection&)> AfterConnect;
    // Opens the driver connection. The default opens SQLite files and PostgreSQL URIs as they
    // stand; the session replaces it to lay out its own schema (see session/).
    using DriverOpener = std::function<void(Connection&, QSqlDatabase&)>;
    void setDriverOpener(DriverOpener opener) { driverOpener_ = std::move(opener); }
    static void defaultDriverOpen(Connection& conn, QSqlDatabase& db);
    // Sets host, port, database, user and password of a PostgreSQL driver connection from a
    // postgresql://[user[:password]@]host[:port]/dbname[?host=/socket/dir&port=N] URI; a
    // non-empty user or password given here takes the place of the URI's.
    static void configurePostgres(QSqlDatabase& db, const QString& uri, const QString& user,
                                  const QString& password);

    // Executes a statement that returns no rows; returns the rows affected (-1 if unknown).
    int Execute(const QString& sql, const Bindings& bindings = {});

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // Statement trace. Secrets added here are replaced by "***" in every traced line and in
    // every error text the layer raises.
    void setTraceEnabled(bool on) { traceEnabled_ = on; }
    bool traceEnabled() const { return traceEnabled_; }
    void addSecret(const QString& secret);
    QString redact(QString text) const;
    void trace(const QString& line);

    // Called before every statement and transaction command of this connection. A reader
    // that keeps a result open between fetches listens here to take its remaining rows
    // first, as PostgreSQL keeps only one result pending per connection.
    int addStatementListener(std::function<void()> listener);
    void removeStatementListener(int id);
    void aboutToRunStatement();

signals:
    void traced(const QString& line);

private:
    ParamList params_;
    QString connectionName_;
    DriverOpener driverOpener_;
    QStringList secrets_;
    int connectCount_ = 0;
    bool inTransaction_ = false;
    bool traceEnabled_ = false;
    bool connecting_ = false;
    QList<std::pair<int, std::function<void()>>> statementListeners_;
    int nextListenerId_ = 1;
};

// The client's own bound on one statement, for the server that stops answering altogether: a
// backend that is frozen (stopped, swapped out, hung) enforces no statement timeout, and the
// TCP keepalives are answered by its machine's kernel all the same. Held around a statement on
// a PostgreSQL connection with a statement timeout: when the statement is still waiting at
// the timeout plus kClientGraceSeconds, the connection's socket is shut down, which makes the
// waiting driver call fail at once. fail() then closes the connection (the next statement
// connects again) and gives the error to throw, which says what happened.
class StatementDeadline {
public:
    explicit StatementDeadline(Connection& conn);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;

    // Whether the bound was reached and the connection cut.
    bool expired() const;
    // The error of a statement that failed: the cut connection's own when the bound was
    // reached, otherwise `driverError` as it stands.
    DbError fail(const DbError& driverError);

private:
    Connection& conn_;
    quint64 id_ = 0;  // 0: not watched
};

} // namespace velta::db
