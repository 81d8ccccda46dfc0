#pragma once
#include "db/Connection.h"
#include "db/DbError.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace velta::db {

// The prepared statements of one apply (ClientDataSet::ApplyUpdates), by text, so that rows
// of the same shape reuse one prepared statement. Each statement is traced on the
// connection before it runs; errors come back as DbError with the connection's secrets
// redacted.
class StatementCache {
public:
    explicit StatementCache(Connection& conn) : conn_(conn) {}

    // Runs `text` (positional "?" markers) with `values`, tracing `traced` (the named form).
    // Returns the rows affected; DbError when the database refuses the statement.
    int run(const QString& traced, const QString& text, const QVariantList& values);
    // Runs a command without parameters, unprepared (the savepoints around a row).
    void exec(const QString& sql);

private:
    DbError error(const QSqlQuery& q) const;

    Connection& conn_;
    QHash<QString, QSqlQuery> cache_;
};

} // namespace velta::db
