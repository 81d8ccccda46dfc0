/*
 * Checks a template's query by running it once, in a rolled-back, read-only transaction with a
 * time bound, and returns its column names and first row. checkQuery first narrows the text to one
 * statement with singleQueryText's scan of the text. It then collects each named marker's value
 * from the ParamSet, in marker order, and hands the positional text and values to checkOnSqlite or
 * checkOnPostgres. Both routines open their own transaction and share readResult for the fetch.
 * The SQLite routine also asks the engine whether the prepared statement is read-only, and it puts
 * back the session's company, which a rollback does not undo. Every failure is a QueryCheckError
 * whose Reason tells a refused text, a missing value, a timeout and a database error apart.
 */
#include "session/SafeQueryCheck.h"

#include "db/SqlText.h"
#include "session/SessionDriver.h"
#include "session/Statements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

namespace velta {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("velta::SafeQueryCheck", text);
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Skips blanks and comments from i; returns the index of the next token (n at the end).
qsizetype skipBlanks(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql[i] == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// The end (exclusive) of a quoted text, a comment or a dollar-quoted text starting at i, or i
// when none starts there.
qsizetype skipQuoted(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    // i must be below sql.size(); the callers only call it with k < n.
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
        qsizetype j = i + 1;
        while (j < n) {
            if (sql[j] == c) {
                // Example: in 'it''s' the doubled quote is stepped over and the scan ends after
                // the last quote; a quote that is never closed runs to n.
                if (j + 1 < n && sql[j + 1] == c) { // a doubled quote stays inside
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if ((c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-'))
        || (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')))
        return std::max(skipBlanks(sql, i), i + 1);
    // Only a $ that does not continue a name opens a tag, so the $ in a name such as a$b is
    // ordinary text.
    if (c == QLatin1Char('$') && (i == 0 || !db::isNameChar(sql[i - 1]))) {
        // $tag$ ... $tag$ (PostgreSQL)
        qsizetype j = i + 1;
        // Tag characters exclude digits, so in $1 the loop stops at the 1, which is not a $, and i
        // is returned.
        while (j < n && isWordChar(sql[j]) && !sql[j].isDigit())
            ++j;
        if (j < n && sql[j] == QLatin1Char('$')) {
            const QString tag = sql.mid(i, j - i + 1);
            const qsizetype end = sql.indexOf(tag, j + 1);
            // Example: in "$x$ a;b $x$" the tag is "$x$", and the end is past its second
            // occurrence, so the ";" inside is never seen; a tag that is never closed runs to n.
            return end < 0 ? n : end + tag.size();
        }
    }
    return i;
}

QString dbErrorText(const db::Connection& conn, const QSqlError& err)
{
    const QString text = err.databaseText().isEmpty() ? err.text() : err.databaseText();
    return conn.redact(text.trimmed());
}

QString boundText(int ms)
{
    // Example: 15000 gives the plural seconds form with 15, 1000 gives the singular form, and 2500
    // gives the millisecond form with 2500.
    if (ms % 1000 == 0)
        return ms == 1000 ? tr("1 segundo") : tr("%1 segundos").arg(ms / 1000);
    return tr("%1 ms").arg(ms);
}

QueryCheckError timedOut(int ms)
{
    return QueryCheckError(
        QueryCheckError::TimedOut,
        tr("A consulta foi interrompida: passou do tempo limite de %1 sem terminar.")
            .arg(boundText(ms)));
}

// Lets the statement run until the deadline, then makes SQLite interrupt it.
struct Deadline {
    QElapsedTimer clock;
    qint64 limitMs = 0;
    bool expired = false;
};

int onSqliteProgress(void* p)
{
    auto* d = static_cast<Deadline*>(p);
    // Once set, expired stays set, so every later call keeps interrupting until the handler is
    // removed.
    if (d->clock.elapsed() > d->limitMs)
        d->expired = true;
    return d->expired ? 1 : 0;
}

void execOrThrow(db::Connection& conn, QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    conn.trace(sql);
    if (!q.exec(sql))
        throw QueryCheckError(QueryCheckError::Database, dbErrorText(conn, q.lastError()),
                              q.lastError().nativeErrorCode());
}

// The session's company on SQLite lives in the connection, not in a table: a function that
// sets it is not undone by the rollback, so the check puts it back itself.
struct SqliteCompany {
    bool known = false;
    QVariant value;
};

SqliteCompany readCompany(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // A failed read or a missing row leaves known false, and restoreCompany then does nothing.
    if (q.exec(sqlOf(Stmt::GetEmpresa, db::Backend::SQLite)) && q.next())
        return {true, q.value(0)};
    return {};
}

void restoreCompany(QSqlDatabase& db, const SqliteCompany& before)
{
    // Writes only when the value differs, so a check that left the company alone costs one read.
    if (!before.known || readCompany(db).value == before.value)
        return;
    QSqlQuery q(db);
    // The named marker is turned into the positional form, so that the single addBindValue fills
    // it.
    q.prepare(db::parseNamedParameters(sqlOf(Stmt::SetEmpresa, db::Backend::SQLite)).text);
    q.addBindValue(before.value);
    q.exec();
}

QueryCheckResult readResult(db::Connection& conn, QSqlQuery& q, const Deadline* deadline,
                            int bound)
{
    QueryCheckResult result;
    // The column names come from the record, which is available after exec even when there are no
    // rows.
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        result.columns << rec.fieldName(i);
    // next() runs only once. A false result with no error means no rows; a false result with an
    // error is a failure during the fetch, where SQLite's interrupt can also surface.
    if (q.next()) {
        result.hasRow = true;
        for (int i = 0; i < rec.count(); ++i)
            result.firstRow << q.value(i);
    } else if (q.lastError().isValid()) {
        if (deadline && deadline->expired)
            throw timedOut(bound);
        throw QueryCheckError(QueryCheckError::Database, dbErrorText(conn, q.lastError()),
                              q.lastError().nativeErrorCode());
    }
    return result;
}

QueryCheckResult checkOnSqlite(db::Connection& conn, QSqlDatabase& db, const QString& text,
                               const QVariantList& values, int bound)
{
    sqlite3* h = sqliteHandleOf(conn);
    // Read before query_only is switched on and before the transaction, so the value put back is
    // the one from before the check.
    const SqliteCompany company = readCompany(db);
    execOrThrow(conn, db, QStringLiteral("PRAGMA query_only = ON"));
    Deadline deadline;
    QSqlQuery q(db);
    QueryCheckResult result;
    // Whatever happens, the connection leaves the check as it came: no handler, no open
    // transaction, writable, with its company.
    const auto restore = [&] {
        // The handler is removed first because expired stays set; otherwise it would also
        // interrupt the cleanup's own statements.
        sqlite3_progress_handler(h, 0, nullptr, nullptr);
        q.finish();
        if (conn.InTransaction()) {
            try {
                conn.Rollback();
            } catch (const std::exception&) {
            }
        }
        // Runs through sqlite3_exec, a C call that does not throw, unlike execOrThrow.
        sqlite3_exec(h, "PRAGMA query_only = OFF", nullptr, nullptr, nullptr);
        restoreCompany(db, company);
    };
    try {
        conn.StartTransaction();
        q.setForwardOnly(true);
        conn.trace(QStringLiteral("check ") + text);
        if (!q.prepare(text))
            throw QueryCheckError(QueryCheckError::Database, dbErrorText(conn, q.lastError()),
                                  q.lastError().nativeErrorCode());
        // The driver's handle is a QVariant holding a sqlite3_stmt*; when the type name differs,
        // stmt stays null and the check refuses instead of running without the test.
        const QVariant handle = q.result()->handle();
        sqlite3_stmt* stmt = qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0
            ? *static_cast<sqlite3_stmt* const*>(handle.constData())
            : nullptr;
        // sqlite3_stmt_readonly is false for a statement that writes the database, such as a WITH
        // ending in DELETE, which gets past the keyword test in singleQueryText.
        if (!stmt || !sqlite3_stmt_readonly(stmt))
            throw QueryCheckError(QueryCheckError::NotAQuery,
                                  tr("O comando não é uma consulta: ele alteraria dados."));
        for (const QVariant& v : values)
            q.addBindValue(db::storedValue(v, db::Backend::SQLite));
        // The clock starts only now, so the prepare and the binding do not count toward the bound.
        deadline.limitMs = bound;
        deadline.clock.start();
        sqlite3_progress_handler(h, 1000, &onSqliteProgress, &deadline);
        if (!q.exec()) {
            if (deadline.expired)
                throw timedOut(bound);
            throw QueryCheckError(QueryCheckError::Database, dbErrorText(conn, q.lastError()),
                                  q.lastError().nativeErrorCode());
        }
        result = readResult(conn, q, &deadline, bound);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

QueryCheckResult checkOnPostgres(db::Connection& conn, QSqlDatabase& db, const QString& text,
                                 const QVariantList& values, int bound)
{
    // The statement is prepared inside the transaction; it is released (by the query's
    // destruction) only after the rollback, outside the transaction.
    QSqlQuery q(db);
    QueryCheckResult result;
    try {
        conn.StartTransaction();
        execOrThrow(conn, db, QStringLiteral("SET TRANSACTION READ ONLY"));
        // bound is always positive here (taken from a positive timeoutMs or from
        // queryCheckTimeout), so the 0 that PostgreSQL reads as no limit never reaches this
        // statement.
        execOrThrow(conn, db, QStringLiteral("SET LOCAL statement_timeout = %1").arg(bound));
        // Read through an outer SELECT: only the first row is computed where the plan allows,
        // and anything but a query is a syntax error there.
        const QString wrapped = QStringLiteral("SELECT * FROM (\n%1\n) velta_check LIMIT 1").arg(text);
        q.setForwardOnly(true);
        conn.trace(QStringLiteral("check ") + wrapped);
        // Values are bound only after a successful prepare; both kinds of failure share the error
        // handling below.
        bool ok = q.prepare(wrapped);
        if (ok) {
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok) {
            // PostgreSQL reports a statement stopped by statement_timeout with this code, and it
            // is turned into TimedOut.
            if (q.lastError().nativeErrorCode() == QLatin1String("57014")) // query_canceled
                throw timedOut(bound);
            throw QueryCheckError(QueryCheckError::Database, dbErrorText(conn, q.lastError()),
                                  q.lastError().nativeErrorCode());
        }
        result = readResult(conn, q, nullptr, bound);
    } catch (...) {
        q.finish();
        // InTransaction guards the case where StartTransaction itself threw.
        if (conn.InTransaction()) {
            try {
                conn.Rollback();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    // Finished before the rollback; q's destruction then releases the prepared statement outside
    // the transaction.
    q.finish();
    conn.Rollback();
    return result;
}

} // namespace

int queryCheckTimeout(const db::Connection& conn)
{
    bool ok = false;
    // Example: " 5000 " gives 5000, while "abc", "0" and "-1" fall back to 15000.
    const int ms = conn.Params().value(QLatin1String(kQueryCheckTimeoutParam)).trimmed().toInt(&ok);
    return ok && ms > 0 ? ms : kDefaultQueryCheckTimeoutMs;
}

bool parameterNameMatches(const QString& rowName, const QString& markerName)
{
    // Example: "data " matches "DATA", but "DATA_INICIAL" does not.
    return rowName.trimmed().compare(markerName.trimmed(), Qt::CaseInsensitive) == 0;
}

QString singleQueryText(const QString& sql, QString* reason)
{
    const auto refuse = [&](const QString& why) {
        if (reason)
            *reason = why;
        return QString();
    };
    const qsizetype n = sql.size();
    qsizetype i = skipBlanks(sql, 0);
    if (i >= n)
        return refuse(tr("O comando está vazio."));
    // Opening parentheses before the keyword are skipped, so "(SELECT 1)" passes.
    while (i < n && sql[i] == QLatin1Char('('))
        i = skipBlanks(sql, i + 1);
    qsizetype j = i;
    while (j < n && isWordChar(sql[j]))
        ++j;
    // Example: "-- note\n with x as (...) select ..." gives WITH, while "select1" reads as SELECT1
    // and is refused.
    const QString first = sql.mid(i, j - i).toUpper();
    if (first != QLatin1String("SELECT") && first != QLatin1String("WITH")
        && first != QLatin1String("VALUES"))
        return refuse(tr("O comando não é uma consulta: só um SELECT pode ser verificado."));
    // Quoted texts, comments and dollar-quoted texts are stepped over whole, so a ";" inside them
    // does not end the statement.
    for (qsizetype k = j; k < n;) {
        const qsizetype after = skipQuoted(sql, k);
        if (after != k) {
            k = after;
            continue;
        }
        if (sql[k] == QLatin1Char(';')) {
            // Only blanks and comments may follow the first ";": "SELECT 1; -- done" returns
            // "SELECT 1", and "SELECT 1; SELECT 2" is refused.
            if (skipBlanks(sql, k + 1) < n)
                return refuse(tr("O comando tem mais de uma instrução: só uma consulta pode ser "
                                 "verificada."));
            return sql.left(k);
        }
        ++k;
    }
    // With no ";" outside quotes, the whole text is kept, trailing blanks included.
    return sql;
}

QueryCheckResult checkQuery(db::Connection& conn, const QString& sql, const db::ParamSet& params,
                            int timeoutMs)
{
    // Example: with timeoutMs 0 and the parameter set to "3000", bound is 3000.
    const int bound = timeoutMs > 0 ? timeoutMs : queryCheckTimeout(conn);
    QString reason;
    const QString body = singleQueryText(sql, &reason);
    // An accepted text always starts with its keyword, so an empty result can only mean a refusal.
    if (body.isEmpty())
        throw QueryCheckError(QueryCheckError::NotAQuery, reason);
    const db::ParsedSql parsed = db::parseNamedParameters(body);
    QVariantList values;
    for (const QString& name : parsed.names) {
        // Values are gathered in marker order, to match the positional binding done by the backend
        // routines.
        const db::Param* p = params.FindParam(name);
        if (!p || !p->Bound())
            throw QueryCheckError(QueryCheckError::MissingValue,
                                  tr("O parâmetro %1 está sem valor.").arg(name));
        values << p->boundValue();
    }
    // Checked after the text and the values, so a refused text or a missing value is reported even
    // inside a transaction.
    if (conn.InTransaction())
        throw QueryCheckError(QueryCheckError::Database,
                              tr("A consulta não pode ser verificada dentro de uma transação em "
                                 "andamento."));
    QSqlDatabase db = conn.database();
    // Lets readers that still hold results of this connection take their rows before the check's
    // own statements run.
    conn.aboutToRunStatement();
    switch (conn.backend()) {
    case db::Backend::SQLite:
        return checkOnSqlite(conn, db, parsed.text, values, bound);
    case db::Backend::PostgreSQL:
        return checkOnPostgres(conn, db, parsed.text, values, bound);
    case db::Backend::Unknown:
        break;
    }
    // Reached for Unknown.
    throw QueryCheckError(QueryCheckError::Database,
                          tr("O banco de dados desta conexão não é reconhecido."));
}

} // namespace velta
