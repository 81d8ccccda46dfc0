/*
 * Owns the module's two database connections and runs the session set-up on each connect. The
 * constructor gives both connections the same stored driver settings and session driver, then
 * wires their connect hooks. Each connect enables the role VELTA_USER (by challenge on PostgreSQL,
 * by a bound password elsewhere), sets the national-language settings and sets the company.
 * SQLconectionThreads copies DBXConnection's parameters just before it connects. Only
 * DBXConnection gets the statement trace, which sends its lines to the "velta.sql" logging
 * category.
 */
#include "session/Global_Library.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "session/PasswordHash.h"
#include "session/SessionDriver.h"
#include "session/Statements.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#ifndef VELTA_DEFAULT_ROLE_PASSWORD
#error "VELTA_DEFAULT_ROLE_PASSWORD comes from the build configuration"
#endif

namespace velta {

// With QtWarningMsg as the threshold, the qCDebug trace lines stay hidden unless logging rules
// enable debug output for "velta.sql".
Q_LOGGING_CATEGORY(lcSqlMonitor, "velta.sql", QtWarningMsg)

TGlobal_Library* Global_Library = nullptr;

QString RolePassword(const db::ParamList& params)
{
    const QString fromHost = params.value(QStringLiteral("ROLE PASSWORD"));
    // An empty "ROLE PASSWORD" entry falls back to the build default, so hosts that pass no
    // password still get a working role.
    return fromHost.isEmpty() ? QStringLiteral(VELTA_DEFAULT_ROLE_PASSWORD) : fromHost;
}

namespace {

// The driver settings every session holds (large columns whole, numbers as doubles, ...).
void setStoredParameters(db::ParamList& p)
{
    p.setValue(QStringLiteral("BlobSize"), QStringLiteral("-1"));
    p.setValue(QStringLiteral("LongStrings"), QStringLiteral("True"));
    p.setValue(QStringLiteral("EnableBCD"), QStringLiteral("False"));
    p.setValue(QStringLiteral("FetchAll"), QStringLiteral("False"));
    p.setValue(QStringLiteral("UseQuoteChar"), QStringLiteral("False"));
    p.setValue(QStringLiteral("Oracle TransIsolation"), QStringLiteral("ReadCommited"));
    p.setValue(QStringLiteral("RoleName"), QStringLiteral("Normal"));
    p.setValue(QStringLiteral("LocaleCode"), QStringLiteral("0000"));
    p.setValue(QStringLiteral("CharLength"), QStringLiteral("0"));
}

void attachMonitor(db::Connection* conn)
{
    // The statement trace: switched on at creation, redacted by the connection, read by no one
    // but the "velta.sql" logging category.
    QObject::connect(conn, &db::Connection::traced, conn,
                     [](const QString& line) { qCDebug(lcSqlMonitor).noquote() << line; });
    // The build default is registered before tracing starts so traced lines never show it; a
    // host-supplied password is added later, in RunSessionSetup.
    conn->addSecret(QStringLiteral(VELTA_DEFAULT_ROLE_PASSWORD));
    conn->setTraceEnabled(true);
}

// PostgreSQL: the role is enabled by answering the server's challenge; the password stays here.
void enableRoleByChallenge(db::Connection& conn, const QString& password)
{
    db::Query challenge(conn, sqlOf(Stmt::SessionRoleChallenge, conn));
    challenge.Open();
    // With no row the challenge text is empty; roleChallengeResponse then returns an empty answer,
    // which the check below turns into an error.
    const QString text = challenge.next() ? challenge.value(0).toString() : QString();
    challenge.Close();
    const QByteArray answer = roleChallengeResponse(password, text);
    if (answer.isEmpty())
        throw db::DbError(QCoreApplication::translate(
            "velta::TGlobal_Library", "O servidor enviou um desafio inválido para o papel VELTA_USER."));
    db::Query enable(conn, sqlOf(Stmt::SessionSetRole, conn));
    // The answer is hex text, so the Latin-1 conversion keeps it unchanged.
    enable.bind(QStringLiteral("RESPOSTA"), QString::fromLatin1(answer));
    enable.Open();
    // The server answers with a boolean; no row or false means the password did not match,
    // reported with PostgreSQL's invalid-password SQLSTATE.
    if (!enable.next() || !enable.value(0).toBool())
        throw db::DbError(QCoreApplication::translate("velta::TGlobal_Library",
                                                      "Senha inválida para o papel VELTA_USER."),
                          QStringLiteral("28P01"));
}

} // namespace

TGlobal_Library::TGlobal_Library(QObject* owner)
    : QObject(owner)
    , DBXConnection(new db::Connection(this))
    , SQLconectionThreads(new db::Connection(this))
{
    setObjectName(QStringLiteral("Global_Library"));
    DBXConnection->setObjectName(QStringLiteral("DBXConnection"));
    SQLconectionThreads->setObjectName(QStringLiteral("SQLconectionThreads"));
    // Both connections get identical stored parameters and driver, so a copy of DBXConnection's
    // parameters fits SQLconectionThreads too.
    for (db::Connection* conn : {DBXConnection, SQLconectionThreads}) {
        setStoredParameters(conn->Params());
        installSessionDriver(*conn);
    }
    DBXConnection->AfterConnect = [this](db::Connection& c) { DBXConnectionAfterConnect(c); };
    SQLconectionThreads->BeforeConnect
        = [this](db::Connection& c) { SQLconectionThreadsBeforeConnect(c); };
    SQLconectionThreads->AfterConnect
        = [this](db::Connection& c) { SQLconectionThreadsAfterConnect(c); };

    // Keeps the second connection closed after construction; nothing here opens it.
    SQLconectionThreads->Close();
    attachMonitor(DBXConnection);
}

TGlobal_Library::~TGlobal_Library()
{
    // Both are closed before QObject deletes its children.
    SQLconectionThreads->Close();
    DBXConnection->Close();
}

bool TGlobal_Library::SQLMonitorActive() const
{
    return DBXConnection->traceEnabled();
}

double TGlobal_Library::DefaultCompany(const db::ParamList& params)
{
    bool ok = false;
    // The value is trimmed, then parsed: " 12 " gives 12.0, while "" or "abc" fail the parse and
    // give 0.0.
    const double value = params.value(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

void TGlobal_Library::RunSessionSetup(db::Connection& conn)
{
    const QString password = RolePassword(conn.Params());
    // Registered before any statement runs, so the password is redacted from trace lines and error
    // texts of this connection.
    conn.addSecret(password);
    // One statement at a time; a failure stops the set-up and reaches the caller.
    db::Query command(conn);
    if (conn.backend() == db::Backend::PostgreSQL) {
        enableRoleByChallenge(conn, password);
    } else {
        command.setSQL(sqlOf(Stmt::SessionSetRole, conn));
        command.bind(QStringLiteral("SENHA"), password);
        command.Execute();
    }

    // Drops the SENHA binding from the non-PostgreSQL branch before the next statement reuses the
    // query.
    command.clearBindings();
    command.setSQL(sqlOf(Stmt::SessionSetNlsParameters, conn));
    command.Execute();

    command.setSQL(sqlOf(Stmt::SetEmpresa, conn));
    command.bind(QStringLiteral("empresa"), DefaultCompany(conn.Params()));
    command.Execute();
}

void TGlobal_Library::DBXConnectionAfterConnect(db::Connection& conn)
{
    RunSessionSetup(conn);
}

void TGlobal_Library::SQLconectionThreadsBeforeConnect(db::Connection& conn)
{
    // Replaces the whole parameter list, then forces EnableBCD off again in case DBXConnection's
    // copy turned it on.
    conn.Params() = DBXConnection->Params();
    conn.Params().setValue(QStringLiteral("EnableBCD"), QStringLiteral("False"));
}

void TGlobal_Library::SQLconectionThreadsAfterConnect(db::Connection& conn)
{
    RunSessionSetup(conn);
}

} // namespace velta
