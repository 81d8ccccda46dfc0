/*
 * Runs one SQL statement through QSqlQuery on a Connection, turning its ":NAME" markers into
 * positional ones and binding values by name. bind stores each value under the upper-cased name.
 * Open and Execute go through run, which parses the text, prepares it, binds the values in marker
 * order and executes it, raising DbError on any refusal.
 */
#include "db/Query.h"

#include "db/DbError.h"
#include "db/SqlText.h"

#include <QSqlError>

namespace velta::db {

Query::Query(Connection& conn, QString sql)
    : conn_(conn)
    , sql_(std::move(sql))
{
}

Query& Query::bind(const QString& name, const QVariant& value)
{
    // ":id" and "ID" both become the key ID, so binding either one twice leaves one entry holding
    // the later value.
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    key = key.toUpper();
    for (auto& b : bindings_) {
        if (b.first == key) {
            b.second = value;
            return *this;
        }
    }
    bindings_.append({key, value});
    return *this;
}

void Query::run(bool forwardOnly)
{
    QSqlDatabase db = conn_.database();
    conn_.aboutToRunStatement();
    const ParsedSql parsed = parseNamedParameters(sql_);
    q_ = QSqlQuery(db);
    q_.setForwardOnly(forwardOnly);
    conn_.trace(sql_);
    StatementDeadline deadline(conn_);
    bool ok;
    if (parsed.names.isEmpty()) {
        ok = q_.exec(sql_);
    } else {
        ok = q_.prepare(parsed.text);
        if (ok) {
            // Values are added in the order of the parsed names, repeats included, so "A = :X OR B
            // = :X" adds X's value twice. A marker with no binding raises DbError before the
            // statement runs.
            for (const QString& name : parsed.names) {
                auto it = std::find_if(bindings_.cbegin(), bindings_.cend(),
                                       [&](const auto& b) { return b.first == name; });
                if (it == bindings_.cend())
                    throw DbError(QObject::tr("Parâmetro %1 sem valor.").arg(name));
                q_.addBindValue(storedValue(it->second, conn_.backend()));
            }
            ok = q_.exec();
        }
    }
    if (!ok) {
        const QSqlError err = q_.lastError();
        throw deadline.fail(DbError(conn_.errorText(err), err.nativeErrorCode()));
    }
}

void Query::Prepare()
{
    QSqlDatabase db = conn_.database();
    // run builds a new QSqlQuery, so this prepared statement only checks that the text compiles; a
    // later Open or Execute prepares it again.
    q_ = QSqlQuery(db);
    conn_.trace(QStringLiteral("prepare ") + sql_);
    if (!q_.prepare(parseNamedParameters(sql_).text)) {
        const QSqlError err = q_.lastError();
        const QString text = err.databaseText().isEmpty() ? err.text() : err.databaseText();
        throw DbError(conn_.redact(text.trimmed()), err.nativeErrorCode());
    }
}

void Query::Open()
{
    run(true);
}

int Query::Execute()
{
    run(true);
    const int n = q_.numRowsAffected();
    q_.finish();
    return n;
}

QVariant Query::value(const QString& column) const
{
    const QSqlRecord rec = q_.record();
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return q_.value(i);
    throw DbError(QObject::tr("Campo %1 não encontrado.").arg(column));
}

} // namespace velta::db
