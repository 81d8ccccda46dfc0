/*
 * Opens and closes a Qt SQL connection to an SQLite file or a PostgreSQL server, chosen from the
 * "DataBase" parameter, and runs statements and transaction commands on it with secrets redacted
 * from traces and errors. Open picks the backend and registers a driver of the matching kind under
 * a per-object name. For PostgreSQL it also sets the libpq connect options. It then hands the
 * handle to the replaceable driver opener, with BeforeConnect and AfterConnect around it. Every
 * transaction command first calls aboutToRunStatement so that listeners can take pending results.
 * StatementDeadline registers the PostgreSQL socket with one process-wide watcher thread, which
 * shuts the socket down when a statement overruns its timeout plus grace; fail() then closes the
 * connection and builds an error that says so.
 */
#include "db/Connection.h"

#include "db/DbError.h"
#include "db/Query.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace velta::db {

namespace {
// Gives each Connection a distinct registration name ("velta-0", "velta-1", ...):
// fetchAndAddRelaxed returns the value before the increment, so the first object gets 0.
QAtomicInt g_connectionCounter;

// Shuts down the sockets of statements that outlive their deadline (see StatementDeadline).
// One thread for the process, started on first use and never stopped.
class DeadlineWatch {
public:
    static DeadlineWatch& instance()
    {
        static DeadlineWatch* watch = new DeadlineWatch;  // never destroyed: its thread runs on
        return *watch;
    }

    // Ids start at 1 because lastId_ is incremented before use from 0, which lets
    // StatementDeadline keep 0 for "not watched". The thread is started under the lock, so only
    // one loop ever runs. notify_all wakes the loop so that it recomputes its wake-up time, since
    // the new deadline may be earlier than the one it sleeps towards.
    quint64 watch(int fd, std::chrono::steady_clock::time_point deadline)
    {
        std::lock_guard lock(m_);
        if (!started_) {
            // The detached thread keeps `this`, which stays valid because instance() never
            // destroys the object.
            std::thread([this] { loop(); }).detach();
            started_ = true;
        }
        const quint64 id = ++lastId_;
        entries_[id] = {fd, deadline, false};
        cv_.notify_all();
        return id;
    }
    // Stops watching; true when the deadline had passed and the socket was shut down.
    bool release(quint64 id)
    {
        std::lock_guard lock(m_);
        const auto it = entries_.find(id);
        if (it == entries_.end())
            return false;
        const bool fired = it->second.fired;
        entries_.erase(it);
        return fired;
    }
    // False once the id has been released, as the entry is then gone.
    bool fired(quint64 id)
    {
        std::lock_guard lock(m_);
        const auto it = entries_.find(id);
        return it != entries_.end() && it->second.fired;
    }

private:
    // An entry stays in the map after it fires, until release() removes it, so that its owner can
    // still learn that the socket was cut; the loop skips fired entries.
    struct Entry {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        bool fired;
    };
    // Holds the mutex except while waiting. Each pass shuts down every unfired entry whose
    // deadline has passed and tracks the earliest deadline still pending. With deadlines at now+3
    // s and now-1 s, the second socket is shut down and marked, and the thread sleeps until now+3
    // s.
    void loop()
    {
        std::unique_lock lock(m_);
        for (;;) {
            auto next = std::chrono::steady_clock::time_point::max();
            const auto now = std::chrono::steady_clock::now();
            for (auto& [id, e] : entries_) {
                if (e.fired)
                    continue;
                if (e.deadline <= now) {
                    // The statement's thread is blocked reading this socket: it wakes with
                    // an error. The descriptor stays open until the driver closes it.
                    ::shutdown(e.fd, SHUT_RDWR);
                    e.fired = true;
                } else {
                    next = std::min(next, e.deadline);
                }
            }
            // With nothing pending it sleeps until watch() notifies. An early or spurious wake-up
            // only repeats the scan, which recomputes everything from the current time.
            if (next == std::chrono::steady_clock::time_point::max())
                cv_.wait(lock);
            else
                cv_.wait_until(lock, next);
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::map<quint64, Entry> entries_;
    quint64 lastId_ = 0;
    bool started_ = false;
};

// The socket of an open PostgreSQL driver connection; -1 when there is none.
int postgresSocket(const QSqlDatabase& db)
{
    // Returns -1 when the connection is closed, has no driver, or is not a libpq handle, so
    // StatementDeadline then watches nothing.
    if (!db.isOpen() || !db.driver())
        return -1;
    const QVariant handle = db.driver()->handle();
    // QPSQL names the handle's type by libpq's struct tag.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return -1;
    // The variant stores the PGconn pointer itself, so constData() points at that pointer and is
    // dereferenced once; a null connection also yields -1.
    PGconn* pg = *static_cast<PGconn* const*>(handle.constData());
    return pg ? PQsocket(pg) : -1;
}

// Strips the 7-character "sqlite:" prefix in any letter case: "SQLite:/data/a.db" gives
// "/data/a.db", and a bare path comes back as it is.
QString sqlitePathOf(const QString& database)
{
    return database.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? database.mid(7)
                                                                             : database;
}
} // namespace

Connection::Connection(QObject* parent)
    : QObject(parent)
    , connectionName_(QStringLiteral("velta-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
    , driverOpener_(&Connection::defaultDriverOpen)
{
}

// Close runs first and its own QSqlDatabase copy is gone by the time the registration name is
// removed.
Connection::~Connection()
{
    traceEnabled_ = false; // no signals from a half-destroyed object
    Close();
    QSqlDatabase::removeDatabase(connectionName_);
}

// Only SQLite values change, and NULL stays NULL. A QDate, or a QDateTime whose time is exactly
// midnight, becomes "YYYY-MM-DD". A date-time with any other time, and every PostgreSQL value,
// passes through untouched.
QVariant storedValue(const QVariant& value, Backend backend)
{
    if (backend != Backend::SQLite || value.isNull())
        return value;
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid() && dt.time() == QTime(0, 0))
            return dt.date().toString(Qt::ISODate);
    }
    return value;
}

Backend Connection::backendOf(const QString& database)
{
    if (database.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || database.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return Backend::PostgreSQL;
    if (database.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        return Backend::SQLite;
    // Any other scheme ("oracle://...") is not ours; a bare path is an SQLite file.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (database.isEmpty() || scheme.match(database).hasMatch())
        return Backend::Unknown;
    return Backend::SQLite;
}

// The contains() check avoids asking for an unregistered name, and passing false means that asking
// never opens the connection.
bool Connection::Connected() const
{
    if (!QSqlDatabase::contains(connectionName_))
        return false;
    return QSqlDatabase::database(connectionName_, false).isOpen();
}

// Both failures throw a DbError with redacted text; a failed open also carries the driver's native
// error code.
void Connection::defaultDriverOpen(Connection& conn, QSqlDatabase& db)
{
    const QString database = conn.Params().value(QStringLiteral("DataBase"));
    switch (backendOf(database)) {
    case Backend::SQLite:
        db.setDatabaseName(sqlitePathOf(database));
        break;
    case Backend::PostgreSQL:
        configurePostgres(db, database, conn.Params().value(QStringLiteral("User_Name")),
                          conn.Params().value(QStringLiteral("PASSWORD")));
        break;
    case Backend::Unknown:
        throw DbError(QObject::tr("Banco de dados não reconhecido: \"%1\". Use o caminho de um "
                                  "arquivo SQLite ou postgresql://servidor[:porta]/banco.")
                          .arg(conn.redact(database)));
    }
    if (!db.open())
        throw DbError(conn.redact(db.lastError().text()), db.lastError().nativeErrorCode());
}

// A "host" or "port" query item overrides the URI's authority, which lets a socket directory be
// given as the host. The port otherwise defaults to 5432. The database name is the path without
// its leading slash: "/sales" gives "sales".
void Connection::configurePostgres(QSqlDatabase& db, const QString& uri, const QString& user,
                                   const QString& password)
{
    const QUrl url(uri);
    const QUrlQuery query(url);
    QString host = url.host();
    if (query.hasQueryItem(QStringLiteral("host")))
        host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    db.setHostName(host);
    int port = url.port(5432);
    if (query.hasQueryItem(QStringLiteral("port")))
        port = query.queryItemValue(QStringLiteral("port")).toInt();
    db.setPort(port);
    db.setDatabaseName(url.path().mid(1));
    db.setUserName(user.isEmpty() ? url.userName(QUrl::FullyDecoded) : user);
    db.setPassword(password.isEmpty() ? url.password(QUrl::FullyDecoded) : password);
}

int Connection::defaultStatementTimeoutSeconds()
{
    return VELTA_DEFAULT_STATEMENT_TIMEOUT;
}

// "  30 " gives 30 and "0" gives 0 (no bound). Text that is not a whole number, or a negative one
// such as "-5", falls back to the build default.
int Connection::statementTimeoutSeconds() const
{
    bool ok = false;
    const int seconds = params_.value(QStringLiteral("STATEMENT TIMEOUT")).trimmed().toInt(&ok);
    return ok && seconds >= 0 ? seconds : defaultStatementTimeoutSeconds();
}

QString Connection::postgresConnectOptions(int statementTimeoutSeconds)
{
    // A server that stops answering: the connect gives up after 15 s; an idle connection is
    // probed after 30 s and dropped after three unanswered probes; data the server does not
    // acknowledge for 60 s drops it; a statement runs at most the statement timeout.
    QString options = QStringLiteral("connect_timeout=15;keepalives=1;keepalives_idle=30;"
                                     "keepalives_interval=10;keepalives_count=3;"
                                     "tcp_user_timeout=60000");
    // Only a positive timeout is sent, so 0 leaves the server's own setting; 30 appends
    // ";options='-c statement_timeout=30s'".
    if (statementTimeoutSeconds > 0)
        options += QStringLiteral(";options='-c statement_timeout=%1s'").arg(statementTimeoutSeconds);
    return options;
}

QString Connection::errorText(const QSqlError& error) const
{
    // The server's own message is preferred over Qt's combined text.
    const QString text = (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed();
    // 57014: query_canceled; the statement timeout says so in the server's message.
    if (error.nativeErrorCode() == QLatin1String("57014")
        && (text.contains(QLatin1String("statement timeout")) || text.contains(QLatin1String("statement_timeout"))))
        return tr("O servidor de banco de dados não concluiu a instrução em %1 segundo(s) (limite "
                  "STATEMENT TIMEOUT) e ela foi cancelada. Tente de novo; se persistir, o servidor "
                  "está sobrecarregado ou parado.")
            .arg(statementTimeoutSeconds());
    return redact(text);
}

void Connection::Open()
{
    // Returns at once when already connected or while an Open on this object is still running, so
    // a handler or opener that reaches Open again does not connect a second time.
    if (Connected() || connecting_)
        return;
    connecting_ = true;
    // Clears connecting_ on every way out of Open, thrown exceptions included.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{connecting_};

    // BeforeConnect may still fill the parameters (a second connection copies the first's).
    if (BeforeConnect)
        BeforeConnect(*this);
    const QString database = params_.value(QStringLiteral("DataBase"));
    const Backend kind = backendOf(database);
    if (kind == Backend::Unknown)
        throw DbError(tr("Banco de dados não reconhecido: \"%1\". Use o caminho de um arquivo "
                         "SQLite ou postgresql://servidor[:porta]/banco.")
                          .arg(redact(database)));
    {
        // The registration made on an earlier connect is reused while its driver still matches the
        // backend.
        QSqlDatabase db = QSqlDatabase::contains(connectionName_)
            ? QSqlDatabase::database(connectionName_, false)
            : QSqlDatabase::addDatabase(kind == Backend::PostgreSQL ? QStringLiteral("QPSQL")
                                                                     : QStringLiteral("QSQLITE"),
                                        connectionName_);
        // The backend can change between connects, for example when the parameters switch from an
        // SQLite path to a PostgreSQL URI; the old registration is then dropped and a new one of
        // the right driver is added.
        if (db.driverName() != (kind == Backend::PostgreSQL ? QLatin1String("QPSQL")
                                                            : QLatin1String("QSQLITE"))) {
            // The local handle is emptied before removeDatabase so that no copy of the old
            // connection is still alive when its name is removed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName_);
            db = QSqlDatabase::addDatabase(kind == Backend::PostgreSQL ? QStringLiteral("QPSQL")
                                                                       : QStringLiteral("QSQLITE"),
                                           connectionName_);
        }
        // isValid() is false when the driver plugin could not be loaded.
        if (!db.isValid())
            throw DbError(tr("O driver de banco de dados não está instalado."));
        // Numbers arrive as doubles (or integers), never as fixed-point text.
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (kind == Backend::PostgreSQL) {
            addSecret(QUrl(database).password(QUrl::FullyDecoded)); // never traced or shown
            db.setConnectOptions(postgresConnectOptions(statementTimeoutSeconds()));
        }
        // The trace comes after addSecret, so the URI's password already shows as "***" in the
        // traced line.
        trace(QStringLiteral("connect %1").arg(database));
        driverOpener_(*this, db);
    }
    // The count and the transaction flag change only once the opener succeeded; an exception from
    // the opener leaves both untouched.
    ++connectCount_;
    inTransaction_ = false;
    // A failing AfterConnect closes the connection before rethrowing, but the connect has already
    // been counted.
    try {
        if (AfterConnect)
            AfterConnect(*this);
    } catch (...) {
        Close();
        throw;
    }
}

// Does nothing for a connection that was never registered; the registration is kept so that the
// next Open reuses it. The transaction flag is cleared even when the connection was already
// closed.
void Connection::Close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isOpen()) {
        trace(QStringLiteral("disconnect"));
        db.close();
    }
    inTransaction_ = false;
}

// Can throw DbError, since it opens the connection when it is closed.
QSqlDatabase Connection::database()
{
    Open();
    return QSqlDatabase::database(connectionName_, false);
}

// Bindings are applied in list order before the statement runs; the result is the Query's row
// count.
int Connection::Execute(const QString& sql, const Bindings& bindings)
{
    Query q(*this, sql);
    for (const auto& [name, value] : bindings)
        q.bind(name, value);
    return q.Execute();
}

// Ids start at 1 and grow with each call, so a removed id is never handed out again.
int Connection::addStatementListener(std::function<void()> listener)
{
    statementListeners_.append({nextListenerId_, std::move(listener)});
    return nextListenerId_++;
}

// Removes the first listener with that id; an unknown id is ignored.
void Connection::removeStatementListener(int id)
{
    for (qsizetype i = 0; i < statementListeners_.size(); ++i)
        if (statementListeners_[i].first == id) {
            statementListeners_.removeAt(i);
            return;
        }
}

void Connection::aboutToRunStatement()
{
    // A listener may remove itself while it runs: walk a copy.
    const auto listeners = statementListeners_;
    // Listeners added during the walk are not in the copy and first run on the next statement.
    for (const auto& [id, fn] : listeners)
        fn();
}

void Connection::StartTransaction()
{
    // Listeners run before database() so that a reader can take its pending rows before the
    // command goes out. The flag is set only when the driver accepted the begin.
    aboutToRunStatement();
    QSqlDatabase db = database();
    trace(QStringLiteral("begin transaction"));
    if (!db.transaction())
        throw DbError(redact(db.lastError().text()), db.lastError().nativeErrorCode());
    inTransaction_ = true;
}

void Connection::Commit()
{
    aboutToRunStatement();
    QSqlDatabase db = database();
    trace(QStringLiteral("commit"));
    // The flag is cleared before the driver call, so it is false even when the commit fails and
    // throws.
    inTransaction_ = false;
    if (!db.commit())
        throw DbError(redact(db.lastError().text()), db.lastError().nativeErrorCode());
}

void Connection::Rollback()
{
    aboutToRunStatement();
    QSqlDatabase db = database();
    trace(QStringLiteral("rollback"));
    // Cleared before the driver call, as in Commit.
    inTransaction_ = false;
    if (!db.rollback())
        throw DbError(redact(db.lastError().text()), db.lastError().nativeErrorCode());
}

void Connection::addSecret(const QString& secret)
{
    // Empty strings are ignored and each secret is kept once.
    if (!secret.isEmpty() && !secrets_.contains(secret))
        secrets_ << secret;
}

QString Connection::redact(QString text) const
{
    // The PASSWORD parameter is read on every call, so a password set after connecting is hidden
    // too: with PASSWORD=xyz, "user=a password=xyz" becomes "user=a password=***".
    for (const QString& s : secrets_)
        text.replace(s, QStringLiteral("***"));
    const QString password = params_.value(QStringLiteral("PASSWORD"));
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("***"));
    return text;
}

void Connection::trace(const QString& line)
{
    // Redaction happens only when tracing is on, so disabled tracing costs nothing.
    if (traceEnabled_)
        emit traced(redact(line));
}

// ---------------------------------------------------------------------------------------------

StatementDeadline::StatementDeadline(Connection& conn) : conn_(conn)
{
    // Leaves id_ at 0 (not watched) for a non-PostgreSQL backend, a timeout of 0, or a connection
    // without a socket. Calling conn.database() opens a closed connection, so the constructor can
    // throw. With a timeout of 30 the deadline is now+35 s.
    const int seconds = conn.statementTimeoutSeconds();
    if (conn.backend() != Backend::PostgreSQL || seconds <= 0)
        return;
    const int fd = postgresSocket(conn.database());
    if (fd < 0)
        return;
    id_ = DeadlineWatch::instance().watch(
        fd, std::chrono::steady_clock::now()
                + std::chrono::seconds(seconds + Connection::kClientGraceSeconds));
}

StatementDeadline::~StatementDeadline()
{
    // Releasing removes the entry, so a statement that already finished can no longer have its
    // socket shut down later.
    if (id_)
        DeadlineWatch::instance().release(id_);
}

bool StatementDeadline::expired() const
{
    return id_ && DeadlineWatch::instance().fired(id_);
}

DbError StatementDeadline::fail(const DbError& driverError)
{
    // The driver's error is kept unless the watcher actually cut the socket; in that case the
    // connection is closed so that the next statement connects again.
    if (!expired())
        return driverError;
    conn_.Close();
    return DbError(Connection::tr("O servidor de banco de dados não respondeu em %1 segundo(s) "
                                  "(limite STATEMENT TIMEOUT e mais %2 s de tolerância) e a conexão "
                                  "foi encerrada. Verifique se o servidor está em funcionamento.")
                       .arg(conn_.statementTimeoutSeconds())
                       .arg(Connection::kClientGraceSeconds));
}

} // namespace velta::db
