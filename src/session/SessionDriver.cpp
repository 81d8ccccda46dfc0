/*
 * Installs a driver opener on a db::Connection that opens SQLite or PostgreSQL for either a user
 * session or administration. For SQLite, an in-memory database is opened and the file is attached
 * as schema VELTA. In Session mode the schema's presence and the user's password are checked
 * against VELTA_USUARIO. The connection then gets application functions (user, role, company,
 * permissions, sequences, date) that share per-connection SqliteSession state, plus the staging
 * key. For PostgreSQL, the connection is configured from the URI, and in Session mode the velta
 * schema must exist. A failure after opening closes the database before the db::DbError
 * propagates.
 */
#include "session/SessionDriver.h"

#include "db/DbError.h"
#include "session/PasswordHash.h"
#include "session/SqliteStaging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <sqlite3.h>

namespace velta {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("velta::SessionDriver", text);
}

// The prefix is matched case-insensitively and its 7 characters are dropped:
// "SQLite:/data/velta.db" gives "/data/velta.db"; a plain path passes through.
QString sqlitePathOf(const QString& database)
{
    return database.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? database.mid(7)
                                                                             : database;
}

// ---- SQLite ---------------------------------------------------------------------------------

// What the server keeps per session; owned by the connection's registered functions.
struct SqliteSession {
    QByteArray user; // upper case, as USER gives it
    // Written by VELTA_PKG_VELTA_SET_EMPRESA and read back by VELTA_PKG_VELTA_GET_EMPRESA; starts
    // at 0.
    double empresa = 0;
};

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    // The driver's handle is a QVariant; its type name is checked before the payload is read as a
    // sqlite3 pointer.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw db::DbError(tr("O driver SQLite não expõe a conexão."));
    return *static_cast<sqlite3* const*>(v.constData());
}

// A statement on the raw handle, finalised on every path.
class Stmt3 {
public:
    Stmt3(sqlite3* h, const char* sql)
    {
        // On a failed prepare stmt_ stays null, which ok() reports, and the message is kept for
        // error().
        if (sqlite3_prepare_v2(h, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            error_ = QString::fromUtf8(sqlite3_errmsg(h));
    }
    // sqlite3_finalize on a null statement is a no-op, so a failed prepare is also cleaned up
    // here.
    ~Stmt3() { sqlite3_finalize(stmt_); }
    Stmt3(const Stmt3&) = delete;
    Stmt3& operator=(const Stmt3&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    const QString& error() const { return error_; }
    Stmt3& bind(int i, const QByteArray& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary QByteArray may be destroyed
        // before step().
        sqlite3_bind_text(stmt_, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return sqlite3_step(stmt_); }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    QString error_;
};

QByteArray textArg(sqlite3_value* v)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    // An SQL NULL argument yields a null QByteArray; otherwise the length comes from
    // sqlite3_value_bytes rather than a terminator scan.
    return text ? QByteArray(text, sqlite3_value_bytes(v)) : QByteArray();
}

void resultError(sqlite3_context* ctx, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

SqliteSession* sessionOf(sqlite3_context* ctx)
{
    return static_cast<SqliteSession*>(sqlite3_user_data(ctx));
}

// A text column of the first row, or a null QByteArray when there is none.
QByteArray firstText(sqlite3* h, const char* sql, const QList<QByteArray>& args, QString* error)
{
    Stmt3 s(h, sql);
    if (!s.ok()) {
        *error = s.error();
        return {};
    }
    for (int i = 0; i < args.size(); ++i)
        s.bind(i + 1, args[i]);
    const int rc = s.step();
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        // A row whose column is NULL returns an empty but non-null array, so callers can tell "row
        // found" from "no row" with isNull().
        return text ? QByteArray(text) : QByteArray("");
    }
    // SQLITE_DONE leaves *error untouched and returns null, meaning no row; any other code fills
    // *error.
    if (rc != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(h));
    return {};
}

// VELTA_SET_ROLE(role, password): SET ROLE role IDENTIFIED BY password.
void fnSetRole(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    SqliteSession* s = sessionOf(ctx);
    sqlite3* h = sqlite3_context_db_handle(ctx);
    const QByteArray role = textArg(argv[0]);
    QString error;
    // IFNULL turns a missing password into an empty text, so a role that exists never reads as
    // absent.
    const QByteArray stored = firstText(
        h, "SELECT IFNULL(SENHA, '') FROM VELTA.VELTA_PAPEL WHERE PAPEL = ?1", {role}, &error);
    if (!error.isEmpty())
        return resultError(ctx, error);
    if (stored.isNull())
        return resultError(ctx, tr("O papel %1 não existe.").arg(QString::fromUtf8(role)));
    // An empty stored password means the role needs none; otherwise the second argument must
    // verify against the stored hash.
    if (!stored.isEmpty()
        && !verifyPassword(QString::fromUtf8(textArg(argv[1])), QString::fromUtf8(stored)))
        return resultError(ctx, tr("Senha inválida para o papel %1.").arg(QString::fromUtf8(role)));
    // The role must also be granted directly to the session user; on success the function returns
    // NULL and changes no session field.
    const QByteArray granted = firstText(
        h, "SELECT PAPEL FROM VELTA.VELTA_PAPEL_USUARIO WHERE USUARIO = ?1 AND PAPEL = ?2",
        {s->user, role}, &error);
    if (!error.isEmpty())
        return resultError(ctx, error);
    if (granted.isNull())
        return resultError(ctx, tr("O usuário %1 não recebeu o papel %2.")
                                    .arg(QString::fromUtf8(s->user), QString::fromUtf8(role)));
    sqlite3_result_null(ctx);
}

void fnSetNlsParameters(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Dates travel as ISO text; there is nothing to set.
    sqlite3_result_null(ctx);
}

void fnSetEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The company is kept as a double; a text or NULL argument is converted by
    // sqlite3_value_double.
    sessionOf(ctx)->empresa = sqlite3_value_double(argv[0]);
    sqlite3_result_null(ctx);
}

void fnGetEmpresa(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_double(ctx, sessionOf(ctx)->empresa);
}

void permission(sqlite3_context* ctx, const char* sql)
{
    sqlite3* h = sqlite3_context_db_handle(ctx);
    // Shared by the three permission functions: binds the session user as ?1 and returns the first
    // row's first column with its SQL type, or NULL when the user has no permission row.
    Stmt3 s(h, sql);
    if (!s.ok())
        return resultError(ctx, s.error());
    s.bind(1, sessionOf(ctx)->user);
    const int rc = s.step();
    if (rc == SQLITE_ROW)
        sqlite3_result_value(ctx, sqlite3_column_value(s.get(), 0));
    else if (rc == SQLITE_DONE)
        sqlite3_result_null(ctx);
    else
        resultError(ctx, QString::fromUtf8(sqlite3_errmsg(h)));
}

void fnNoInsert(sqlite3_context* ctx, int, sqlite3_value**)
{
    permission(ctx, "SELECT NO_INSERT FROM VELTA.VELTA_PERMISSAO WHERE USUARIO = ?1");
}
void fnNoUpdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    permission(ctx, "SELECT NO_UPDATE FROM VELTA.VELTA_PERMISSAO WHERE USUARIO = ?1");
}
void fnNoDelete(sqlite3_context* ctx, int, sqlite3_value**)
{
    permission(ctx, "SELECT NO_DELETE FROM VELTA.VELTA_PERMISSAO WHERE USUARIO = ?1");
}

// VELTA_NEXTVAL('VELTA.SQ_...'): the next value of a sequence; names compare in upper case.
void fnNextVal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3* h = sqlite3_context_db_handle(ctx);
    // "  velta.sq_modelo " becomes "VELTA.SQ_MODELO" before the lookup.
    const QByteArray name = textArg(argv[0]).trimmed().toUpper();
    // UPDATE with RETURNING increments and reads the value in one statement.
    Stmt3 s(h, "UPDATE VELTA.VELTA_SEQUENCIA SET VALOR = VALOR + 1 WHERE NOME = ?1 "
               "RETURNING VALOR");
    if (!s.ok())
        return resultError(ctx, s.error());
    s.bind(1, name);
    const int rc = s.step();
    if (rc == SQLITE_ROW) {
        const double value = sqlite3_column_double(s.get(), 0);
        // The statement is stepped to completion so the update finishes before the value is
        // returned.
        if (s.step() != SQLITE_DONE)
            return resultError(ctx, QString::fromUtf8(sqlite3_errmsg(h)));
        return sqlite3_result_double(ctx, value);
    }
    // DONE on the first step means no row matched the name, so the sequence is reported as
    // missing.
    if (rc == SQLITE_DONE)
        return resultError(ctx, tr("A sequência %1 não existe.").arg(QString::fromUtf8(name)));
    resultError(ctx, QString::fromUtf8(sqlite3_errmsg(h)));
}

void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Local time without a zone, in the same ISO-like text form the fnSetNlsParameters comment
    // refers to.
    const QByteArray now
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8();
    sqlite3_result_text(ctx, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

void fnUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    const QByteArray& user = sessionOf(ctx)->user;
    sqlite3_result_text(ctx, user.constData(), int(user.size()), SQLITE_TRANSIENT);
}

void releaseSession(void* p)
{
    delete static_cast<SqliteSession*>(p);
}

void registerFunctions(sqlite3* h, const QByteArray& user)
{
    using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct Def {
        const char* name;
        int args;
        Fn fn;
        int flags;
    };
    constexpr int kSession = SQLITE_UTF8;
    // Every function is declared with a fixed argument count, so SQLite rejects calls with a
    // different number of arguments.
    const Def defs[] = {
        {"VELTA_USER", 0, fnUser, kSession},
        {"VELTA_SET_ROLE", 2, fnSetRole, kSession},
        {"VELTA_SET_NLS_PARAMETERS", 0, fnSetNlsParameters, kSession},
        {"VELTA_PKG_VELTA_SET_EMPRESA", 1, fnSetEmpresa, kSession},
        {"VELTA_PKG_VELTA_GET_EMPRESA", 0, fnGetEmpresa, kSession},
        {"VELTA_PKG_VELTA_GET_NO_INSERT", 0, fnNoInsert, kSession},
        {"VELTA_PKG_VELTA_GET_NO_UPDATE", 0, fnNoUpdate, kSession},
        {"VELTA_PKG_VELTA_GET_NO_DELETE", 0, fnNoDelete, kSession},
        {"VELTA_NEXTVAL", 1, fnNextVal, kSession},
        {"VELTA_SYSDATE", 0, fnSysdate, kSession},
    };
    // One SqliteSession is shared as user data by all ten functions of this connection.
    auto* session = new SqliteSession{user, 0};
    bool first = true;
    for (const Def& d : defs) {
        // The first function owns the session state; SQLite releases it when the
        // connection closes.
        const int rc = sqlite3_create_function_v2(
            h, d.name, d.args, d.flags, session, d.fn, nullptr, nullptr,
            first ? &releaseSession : nullptr);
        if (rc != SQLITE_OK) {
            if (first)
                delete session;
            throw db::DbError(QString::fromUtf8(sqlite3_errmsg(h)));
        }
        first = false;
    }
    // The connection's key for its private staged lists (VELTA.CLAUSULA_IN).
    registerSqliteStaging(h);
}

void openSqlite(db::Connection& conn, QSqlDatabase& db, DriverMode mode)
{
    const QString path = sqlitePathOf(conn.Params().value(QStringLiteral("DataBase")));
    // A user's session requires an existing file; in Admin mode ATTACH may create it.
    if (mode == DriverMode::Session && !QFileInfo(path).isFile())
        throw db::DbError(tr("O arquivo de banco de dados \"%1\" não existe.").arg(path));
    // The main database is in memory and the file is attached as VELTA, which is why every
    // statement names VELTA tables explicitly.
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        throw db::DbError(conn.redact(db.lastError().text()), db.lastError().nativeErrorCode());
    try {
        sqlite3* h = sqliteHandle(db);
        // Waits up to 5000 ms on a locked file before a statement fails with a busy error.
        sqlite3_busy_timeout(h, 5000);
        {
            Stmt3 attach(h, "ATTACH DATABASE ?1 AS VELTA");
            attach.bind(1, path.toUtf8());
            if (!attach.ok() || attach.step() != SQLITE_DONE)
                throw db::DbError(tr("Não foi possível abrir o banco de dados \"%1\": %2")
                                      .arg(path, QString::fromUtf8(sqlite3_errmsg(h))));
        }
        // The file is written ahead (WAL, made by init-db) and synced at checkpoints, not at
        // every commit.
        sqlite3_exec(h, "PRAGMA VELTA.synchronous = NORMAL", nullptr, nullptr, nullptr);
        // SQLite checks the foreign keys declared in the file's schema only on connections
        // that ask for it; every connection does, the administrator's too.
        if (sqlite3_exec(h, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw db::DbError(tr("Não foi possível abrir o banco de dados \"%1\": %2")
                                  .arg(path, QString::fromUtf8(sqlite3_errmsg(h))));
        // Admin mode sets WAL on the file and registers the functions with an empty user, skipping
        // the schema and password checks.
        if (mode == DriverMode::Admin) {
            sqlite3_exec(h, "PRAGMA VELTA.journal_mode = WAL", nullptr, nullptr, nullptr);
            registerFunctions(h, QByteArray());
            return;
        }
        QString error;
        const QByteArray schema = firstText(
            h, "SELECT name FROM VELTA.sqlite_master WHERE name = 'VELTA_USUARIO'", {}, &error);
        if (!error.isEmpty())
            throw db::DbError(tr("Não foi possível abrir o banco de dados \"%1\": %2")
                                  .arg(path, error));
        if (schema.isNull())
            throw db::DbError(tr("O banco de dados \"%1\" não contém o esquema VELTA. "
                                 "Crie-o com: velta-docs init-db --database %1")
                                  .arg(path));
        const QByteArray user
            = conn.Params().value(QStringLiteral("User_Name")).trimmed().toUpper().toUtf8();
        const QByteArray stored = firstText(
            h, "SELECT SENHA FROM VELTA.VELTA_USUARIO WHERE USUARIO = ?1", {user}, &error);
        if (!error.isEmpty())
            throw db::DbError(conn.redact(error));
        // An unknown user and a wrong password give the same message.
        if (stored.isNull()
            || !verifyPassword(conn.Params().value(QStringLiteral("PASSWORD")),
                               QString::fromUtf8(stored)))
            throw db::DbError(tr("Usuário ou senha inválidos; acesso negado."));
        registerFunctions(h, user);
    } catch (...) {
        db.close();
        throw;
    }
}

// ---- PostgreSQL -----------------------------------------------------------------------------

void openPostgres(db::Connection& conn, QSqlDatabase& db, DriverMode mode)
{
    const QString uri = conn.Params().value(QStringLiteral("DataBase"));
    QString user = conn.Params().value(QStringLiteral("User_Name")).trimmed();
    // Login roles are named in upper case, as the session user is stored in the tables.
    if (mode == DriverMode::Session)
        user = user.toUpper();
    db::Connection::configurePostgres(db, uri, user,
                                      conn.Params().value(QStringLiteral("PASSWORD")));
    if (!db.open())
        throw db::DbError(conn.redact(db.lastError().text().trimmed()),
                          db.lastError().nativeErrorCode());
    if (mode == DriverMode::Admin)
        return;
    QSqlQuery q(db);
    // The namespace is looked up as lower-case 'velta'; a failed query and a missing row both lead
    // to the error branch.
    if (!q.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = 'velta'"))
        || !q.next()) {
        const QString error = q.lastError().isValid() ? q.lastError().text() : QString();
        // The query is released before close() so it no longer uses the connection being closed.
        q = QSqlQuery();
        db.close();
        if (!error.isEmpty())
            throw db::DbError(conn.redact(error));
        throw db::DbError(tr("O banco de dados \"%1\" não contém o esquema velta. "
                             "Crie-o com: velta-docs init-db --database URI")
                              .arg(conn.redact(QUrl(uri).adjusted(QUrl::RemoveUserInfo)
                                                   .toString())));
    }
}

} // namespace

void installSessionDriver(db::Connection& conn, DriverMode mode)
{
    // The opener captures mode by value and picks the backend from the connection at each open.
    conn.setDriverOpener([mode](db::Connection& c, QSqlDatabase& db) {
        switch (c.backend()) {
        case db::Backend::SQLite:
            return openSqlite(c, db, mode);
        case db::Backend::PostgreSQL:
            return openPostgres(c, db, mode);
        case db::Backend::Unknown:
            break;
        }
        // Reached only for Backend::Unknown.
        db::Connection::defaultDriverOpen(c, db); // raises the "not recognised" error
    });
}

sqlite3* sqliteHandleOf(db::Connection& conn)
{
    return sqliteHandle(conn.database());
}

} // namespace velta
