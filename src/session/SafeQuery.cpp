/*
 * Runs one statement to learn its column names while leaving the database unchanged.
 * SafeQueryColumns refuses when a transaction is open and lets pending readers finish. It then
 * hands the work to the SQLite or PostgreSQL routine. Each routine opens its own transaction,
 * makes it read-only and time-bounded in its backend's way, and leaves the compile, bind, run and
 * one-row fetch to the shared runOnce. It then rolls back and undoes its settings on both the
 * success path and the failure path. Errors reach the caller as db::DbError, and a timeout is
 * reworded into a message of its own.
 */
#include "session/SafeQuery.h"

#include "db/DbError.h"
#include "db/SqlText.h"
#include "session/SessionDriver.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <chrono>
#include <sqlite3.h>

namespace velta {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("velta::SafeQuery", text);
}

QString timedOut(int timeoutMs)
{
    // Example: 10000 ms shows as 10, and 2500 ms as 2.5, written with the default locale's decimal
    // separator.
    return tr("A consulta não terminou em %1 segundos e foi interrompida.")
        .arg(QLocale().toString(timeoutMs / 1000.0));
}

// PostgreSQL's code for a statement cancelled (by statement_timeout here).
constexpr const char* kPgQueryCanceled = "57014";

// SQLite: the statement may only read tables and call functions; every other action (writing,
// pragmas, attaching, transactions) is refused when it is compiled.
int readOnlyAuthorizer(void*, int action, const char*, const char*, const char*, const char*)
{
    // SQLite consults the authorizer while compiling, so SQLITE_DENY for any other action makes
    // the prepare itself fail before anything runs. SQLITE_RECURSIVE lets WITH RECURSIVE queries
    // compile.
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// SQLite: interrupts the statement once the deadline has passed.
struct Deadline {
    std::chrono::steady_clock::time_point at;
    bool passed = false;
};

int interruptAfterDeadline(void* p)
{
    auto* deadline = static_cast<Deadline*>(p);
    // A non-zero return makes SQLite stop the statement with an interrupt error; passed lets the
    // caller tell that error apart from others.
    if (std::chrono::steady_clock::now() < deadline->at)
        return 0;
    deadline->passed = true;
    return 1;
}

db::DbError errorOf(const db::Connection& conn, const QSqlError& error)
{
    // Prefers the database's own text and falls back to Qt's text when the driver gives none;
    // redact runs on it before it is used.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return db::DbError(conn.redact(text.trimmed()), error.nativeErrorCode());
}

// Compiles and runs the statement, fetches at most one row and returns the column names.
// `query` is the caller's, so that the caller finishes it before ending the transaction.
QStringList runOnce(db::Connection& conn, QSqlQuery& query, const QString& sql,
                    const db::Bindings& bindings)
{
    // addBindValue binds by position, so each marker is bound in the order parseNamedParameters
    // lists the names.
    const db::ParsedSql parsed = db::parseNamedParameters(sql);
    conn.trace(sql);
    query.setForwardOnly(true);
    // Always prepared, also without markers: the drivers then refuse a text holding several
    // statements.
    if (!query.prepare(parsed.text))
        throw errorOf(conn, query.lastError());
    for (const QString& name : parsed.names) {
        auto it = std::find_if(bindings.cbegin(), bindings.cend(), [&](const auto& b) {
            // A binding key may be written with or without the leading colon; only the first
            // binding that matches is used.
            const QString key = b.first.startsWith(QLatin1Char(':')) ? b.first.mid(1) : b.first;
            return key.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == bindings.cend())
            throw db::DbError(tr("Parâmetro %1 sem valor.").arg(name));
        query.addBindValue(it->second);
    }
    if (!query.exec())
        throw errorOf(conn, query.lastError());
    // isSelect is known only after exec, so this test comes after the run; the surrounding
    // transaction is rolled back either way.
    if (!query.isSelect())
        throw db::DbError(tr("O comando não é uma consulta."));
    query.next(); // at most one row: the columns are known once the statement has run
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    return columns;
}

QStringList runOnSqlite(db::Connection& conn, const QString& sql, const db::Bindings& bindings,
                        int timeoutMs)
{
    sqlite3* handle = sqliteHandleOf(conn);
    QSqlQuery query(conn.database());
    Deadline deadline{std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)};

    // Switched on before the transaction and switched off on both paths, so the connection is
    // writable again whatever happened.
    conn.Execute(QStringLiteral("PRAGMA query_only = ON"));
    QStringList columns;
    QString failure;
    QString code;
    bool failed = false;
    try {
        conn.StartTransaction();
        sqlite3_set_authorizer(handle, readOnlyAuthorizer, nullptr);
        // The handler runs about once every 1000 virtual machine steps, so a statement can run up
        // to that many steps past the deadline before it stops.
        sqlite3_progress_handler(handle, 1000, interruptAfterDeadline, &deadline);
        try {
            columns = runOnce(conn, query, sql, bindings);
        } catch (const db::DbError& e) {
            failed = true;
            failure = deadline.passed ? timedOut(timeoutMs) : e.text();
            code = e.nativeCode();
        }
        // The query is finished before the rollback so that no open statement keeps the
        // transaction from ending.
        query.finish();
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        sqlite3_set_authorizer(handle, nullptr, nullptr);
        conn.Rollback();
    } catch (...) {
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        sqlite3_set_authorizer(handle, nullptr, nullptr);
        if (conn.InTransaction())
            conn.Rollback();
        conn.Execute(QStringLiteral("PRAGMA query_only = OFF"));
        throw;
    }
    conn.Execute(QStringLiteral("PRAGMA query_only = OFF"));
    if (failed)
        throw db::DbError(failure, code);
    return columns;
}

QStringList runOnPostgres(db::Connection& conn, const QString& sql, const db::Bindings& bindings,
                          int timeoutMs)
{
    QSqlQuery query(conn.database());
    QStringList columns;
    conn.StartTransaction();
    try {
        conn.Execute(QStringLiteral("SET TRANSACTION READ ONLY"));
        // In PostgreSQL a statement_timeout of 0 means no limit, so qMax keeps it at least 1 ms;
        // SET LOCAL lasts only until the transaction ends.
        conn.Execute(QStringLiteral("SET LOCAL statement_timeout = %1").arg(qMax(1, timeoutMs)));
        columns = runOnce(conn, query, sql, bindings);
    } catch (const db::DbError& e) {
        query.finish();
        conn.Rollback();
        if (e.nativeCode() == QLatin1String(kPgQueryCanceled))
            throw db::DbError(timedOut(timeoutMs), e.nativeCode());
        throw;
    } catch (...) {
        query.finish();
        conn.Rollback();
        throw;
    }
    query.finish();
    conn.Rollback();
    return columns;
}

} // namespace

QStringList SafeQueryColumns(db::Connection& conn, const QString& sql,
                             const db::Bindings& bindings, int timeoutMs)
{
    // Refused because both backend routines start and roll back a transaction of their own, which
    // would end the caller's.
    if (conn.InTransaction())
        throw db::DbError(tr("A consulta não pode ser testada dentro de uma transação em andamento."));
    // Readers still holding a result of this connection take their rows first.
    conn.aboutToRunStatement();
    switch (conn.backend()) {
    case db::Backend::SQLite:
        return runOnSqlite(conn, sql, bindings, timeoutMs);
    case db::Backend::PostgreSQL:
        return runOnPostgres(conn, sql, bindings, timeoutMs);
    case db::Backend::Unknown:
        break;
    }
    // Reached for Unknown.
    throw db::DbError(tr("Banco de dados não reconhecido."));
}

} // namespace velta
