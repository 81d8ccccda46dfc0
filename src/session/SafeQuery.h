#pragma once
// Running a query written by a template's author (its SQL is stored with the template) without
// any chance of it changing data, to learn whether it runs and which columns it yields.
#include "db/Connection.h"

#include <QStringList>

namespace velta {

// The longest a safe run may take by default, in milliseconds.
inline constexpr int kSafeQueryTimeoutMs = 10000;

// Runs `sql` once and returns its column names as the database reports them, in order.
//
// `sql` may hold ":NAME" markers; each takes the value bound under that name in `bindings`
// (names compared without regard to case). The run can never change data:
// - it is compiled as a single statement (a text holding several is refused) and must be a
//   query that yields rows;
// - it runs in a transaction of its own that is always rolled back, read-only where the
//   backend can say so (PostgreSQL: SET TRANSACTION READ ONLY; SQLite: PRAGMA query_only for
//   the run, and an authorizer that lets the statement only read and call functions);
// - it is bounded in time by `timeoutMs` (PostgreSQL: statement_timeout; SQLite: a progress
//   handler that interrupts the statement);
// - at most one row is fetched.
//
// Throws db::DbError with the database's own text when the statement does not compile or run,
// a marker has no binding, the statement is not a query, or the time bound ran out (a text of
// its own saying so). It refuses to run while the connection is inside a transaction. On
// every path the connection is left as it was found: no transaction open, read-only mode,
// handlers and time bound removed.
QStringList SafeQueryColumns(db::Connection& conn, const QString& sql,
                             const db::Bindings& bindings = {},
                             int timeoutMs = kSafeQueryTimeoutMs);

} // namespace velta
