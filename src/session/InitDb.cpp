/*
 * Creates the VELTA schema in an empty SQLite or PostgreSQL database through an admin connection.
 * initDatabase checks the target and the admin name and refuses a database that already holds the
 * schema. Inside one transaction it then runs the bundled schema and services scripts, the upgrade
 * steps from version 1, the role password, the admin user and the caller's content. Any exception
 * rolls the transaction back and is rethrown. Scripts are read from Qt resources under a folder
 * chosen by backend. Names are validated and upper-cased, and passwords are registered as
 * connection secrets before use.
 */
#include "session/InitDb.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/PasswordHash.h"
#include "session/SchemaUpgrade.h"
#include "session/SessionDriver.h"
#include "session/Statements.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <sqlite3.h>

// Qt requires Q_INIT_RESOURCE to be called from the global namespace, hence this helper outside
// velta.
static void initSqlResources()
{
    Q_INIT_RESOURCE(velta_sql);
}

namespace velta {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("velta::InitDb", text);
}

// Database user and role names: a letter, then letters, digits, "_", "$" or "#" (30 at most).
QString checkedName(const QString& name)
{
    // Matched after trimming and upper-casing: "velta_user" becomes "VELTA_USER" and passes, while
    // "1ABC" or a 31-character name fails.
    static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Z0-9_$#]{0,29}$"));
    const QString upper = name.trimmed().toUpper();
    if (!valid.match(upper).hasMatch())
        throw db::DbError(tr("Nome de usuário ou papel inválido: \"%1\" (use letras, dígitos e _,"
                             " começando por uma letra, até 30 caracteres).")
                              .arg(name));
    return upper;
}

void execute(db::Connection& conn, Stmt id, const db::Bindings& bindings)
{
    conn.Execute(sqlOf(id, conn), bindings);
}

} // namespace

namespace {

QString scriptResource(db::Backend backend, const QString& name)
{
    initSqlResources();
    // Every backend other than PostgreSQL uses the sqlite folder; for example, PostgreSQL with
    // "schema" gives ":/velta/sql/postgresql/schema.sql".
    const QString folder
        = backend == db::Backend::PostgreSQL ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
    return QStringLiteral(":/velta/sql/%1/%2.sql").arg(folder, name);
}

} // namespace

bool hasSchemaScript(db::Backend backend, const QString& name)
{
    return QFile::exists(scriptResource(backend, name));
}

QString schemaScript(db::Backend backend, const QString& name)
{
    QFile file(scriptResource(backend, name));
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(tr("O script %1 não existe.").arg(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

void runScript(db::Connection& conn, const QString& script)
{
    // Only the length is traced, not the script text.
    conn.trace(QStringLiteral("script (%1 characters)").arg(script.size()));
    if (conn.backend() == db::Backend::SQLite) {
        char* message = nullptr;
        // sqlite3_exec runs each statement of the string in turn and stops at the first error.
        if (sqlite3_exec(sqliteHandleOf(conn), script.toUtf8().constData(), nullptr, nullptr,
                         &message)
            != SQLITE_OK) {
            // SQLite may leave the message null; freeing a null pointer with sqlite3_free does
            // nothing.
            const QString text = QString::fromUtf8(message ? message : "SQLite");
            sqlite3_free(message);
            throw db::DbError(conn.redact(text));
        }
        return;
    }
    QSqlQuery q(conn.database());
    if (!q.exec(script))
        throw db::DbError(conn.redact(q.lastError().databaseText().trimmed()),
                          q.lastError().nativeErrorCode());
}

void configureAdminConnection(db::Connection& conn, const QString& database)
{
    conn.Params().setValue(QStringLiteral("DataBase"), database);
    installSessionDriver(conn, DriverMode::Admin);
}

void createDatabaseRole(db::Connection& admin, const QString& role)
{
    execute(admin, Stmt::AdminCreateRole, {{QStringLiteral("PAPEL"), checkedName(role)}});
}

namespace {

// The SCRAM-SHA-256 verifier of a login's password, made by libpq on this side: CREATE ROLE
// stores a verifier as given, so the password itself never travels to the server (nor into
// its log when statements are logged).
QString scramVerifier(db::Connection& admin, const QString& user, const QString& password)
{
    // The PostgreSQL handle comes from the Qt driver, so this only works on a QPSQL connection.
    const QVariant handle = admin.database().driver()->handle();
    // QPSQL names the handle's type by libpq's struct tag.
    PGconn* pg = handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0
                                      || qstrcmp(handle.typeName(), "pg_conn*") == 0)
        ? *static_cast<PGconn* const*>(handle.constData())
        : nullptr;
    if (!pg)
        throw db::DbError(tr("A conexão não dá acesso ao PostgreSQL para cifrar a senha."));
    // The user name is passed along to the verifier call; libpq allocates the result, which must
    // be released with PQfreemem.
    char* verifier = PQencryptPasswordConn(pg, password.toUtf8().constData(),
                                           user.toUtf8().constData(), "scram-sha-256");
    if (!verifier)
        throw db::DbError(tr("Não foi possível cifrar a senha: %1")
                              .arg(QString::fromUtf8(PQerrorMessage(pg)).trimmed()));
    const QString out = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return out;
}

} // namespace

void createDatabaseUser(db::Connection& admin, const QString& user, const QString& password)
{
    // Registered first so that any error text, including one from the hashing step, is redacted.
    admin.addSecret(password);
    const QString name = checkedName(user);
    // SQLite stores the hashPassword form with its default round count; PostgreSQL stores a SCRAM
    // verifier.
    const QString secret = admin.backend() == db::Backend::SQLite
        ? hashPassword(password)
        : scramVerifier(admin, name, password);
    execute(admin, Stmt::AdminCreateUser,
            {{QStringLiteral("USUARIO"), name}, {QStringLiteral("SENHA"), secret}});
}

void grantDatabaseRole(db::Connection& admin, const QString& role, const QString& grantee)
{
    execute(admin, Stmt::AdminGrantRole,
            {{QStringLiteral("PAPEL"), checkedName(role)},
             {QStringLiteral("USUARIO"), checkedName(grantee)}});
}

void setRolePassword(db::Connection& admin, const QString& role, const QString& password)
{
    admin.addSecret(password);
    // A role password is a long shared secret: fewer rounds than a user's own password, as
    // every connect checks it. Both backends store the hash made here, so the password never
    // reaches a server; PostgreSQL's hash answers challenges whose answers its log may show,
    // so it is slower to guess from.
    const QString secret
        = hashPassword(password, admin.backend() == db::Backend::SQLite ? 2000 : 10000);
    execute(admin, Stmt::AdminSetRolePassword,
            {{QStringLiteral("PAPEL"), checkedName(role)}, {QStringLiteral("SENHA"), secret}});
}

void setScreenPermissions(db::Connection& admin, const QString& user, int noInsert,
                          int noUpdate, int noDelete)
{
    execute(admin, Stmt::AdminSetScreenPermissions,
            {{QStringLiteral("USUARIO"), checkedName(user)},
             {QStringLiteral("NO_INSERT"), noInsert},
             {QStringLiteral("NO_UPDATE"), noUpdate},
             {QStringLiteral("NO_DELETE"), noDelete}});
}

void initDatabase(const InitDbOptions& options, const std::function<void(const QString&)>& log)
{
    // A null log callback is simply skipped.
    auto say = [&](const QString& line) {
        if (log)
            log(line);
    };
    const db::Backend backend = db::Connection::backendOf(options.database);
    if (backend == db::Backend::Unknown)
        throw db::DbError(tr("Banco de dados não reconhecido: \"%1\". Use o caminho de um "
                             "arquivo SQLite ou postgresql://servidor[:porta]/banco.")
                              .arg(options.database));
    // The admin name is validated before connecting, so a bad name fails before anything is
    // written.
    if (!options.adminUser.isEmpty())
        checkedName(options.adminUser);

    db::Connection admin;
    configureAdminConnection(admin, options.database);
    // An empty ParamList makes RolePassword return the build default.
    const QString rolePassword = options.rolePassword.isEmpty()
        ? RolePassword(db::ParamList())
        : options.rolePassword;
    admin.addSecret(rolePassword);
    admin.addSecret(options.adminPassword);

    {
        // The scoped block closes this query before the transaction starts.
        db::Query exists(admin, sqlOf(Stmt::AdminSchemaExists, admin));
        exists.Open();
        if (exists.next())
            throw db::DbError(tr("O banco de dados já contém o esquema VELTA."));
    }

    admin.StartTransaction();
    try {
        say(tr("criando as tabelas e sequências"));
        runScript(admin, schemaScript(backend, QStringLiteral("schema")));
        say(tr("criando os serviços do servidor"));
        runScript(admin, schemaScript(backend, QStringLiteral("services")));
        // The scripts above make version 1; the upgrade steps bring it to the current one.
        runUpgradeSteps(admin, 1, say);
        setRolePassword(admin, QStringLiteral("VELTA_USER"), rolePassword);
        if (!options.adminUser.isEmpty()) {
            say(tr("usuário administrador %1").arg(checkedName(options.adminUser)));
            createDatabaseUser(admin, options.adminUser, options.adminPassword);
            grantDatabaseRole(admin, QStringLiteral("VELTA_USER"), options.adminUser);
            grantDatabaseRole(admin, QStringLiteral("VELTA_ADMIN"), options.adminUser);
        }
        if (options.content) {
            if (!options.contentLabel.isEmpty())
                say(options.contentLabel);
            options.content(admin, options);
        }
        // Tables the content added pass behind the gate too.
        if (backend == db::Backend::PostgreSQL)
            execute(admin, Stmt::AdminProtectTables, {});
        admin.Commit();
    } catch (...) {
        // Rollback is attempted only while still connected; the original exception is rethrown
        // either way.
        if (admin.Connected())
            admin.Rollback();
        throw;
    }
}

} // namespace velta
