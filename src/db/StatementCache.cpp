/*
 * Prepares each distinct statement text once per cache and reruns it with new positional values,
 * so an apply that writes many rows of one shape prepares one statement.
 */
#include "db/StatementCache.h"

#include <QSqlError>

namespace velta::db {

int StatementCache::run(const QString& traced, const QString& text, const QVariantList& values)
{
    auto it = cache_.find(text);
    if (it == cache_.end()) {
        QSqlQuery q(conn_.database());
        q.setForwardOnly(true);
        // A text that fails to prepare is not cached, so the next row with the same text tries
        // again.
        if (!q.prepare(text))
            throw error(q);
        it = cache_.insert(text, q);
    }
    QSqlQuery& q = it.value();
    conn_.trace(traced);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, storedValue(values[i], conn_.backend()));
    StatementDeadline deadline(conn_);
    if (!q.exec()) {
        DbError e = deadline.fail(error(q));
        if (deadline.expired())
            cache_.clear();  // prepared on the connection that was cut
        throw e;
    }
    const int n = q.numRowsAffected();
    // finish releases the result so the cached query can be bound and run again for the next row.
    q.finish();
    return n;
}

void StatementCache::exec(const QString& sql)
{
    QSqlQuery q(conn_.database());
    conn_.trace(sql);
    StatementDeadline deadline(conn_);
    if (!q.exec(sql))
        throw deadline.fail(error(q));
}

DbError StatementCache::error(const QSqlQuery& q) const
{
    const QSqlError err = q.lastError();
    return DbError(conn_.errorText(err), err.nativeErrorCode());
}

} // namespace velta::db
