#pragma once
// How the session opens its backends (see Statements.def for what each one offers).
#include "db/Connection.h"

struct sqlite3;

namespace velta {

enum class DriverMode {
    // A user's session: the schema must exist; the user and password are checked.
    Session,
    // Schema creation (init-db): SQLite creates the file; PostgreSQL connects as the URI says.
    Admin,
};

// Replaces the connection's driver opener with the session's own.
void installSessionDriver(db::Connection& conn, DriverMode mode = DriverMode::Session);

// The SQLite handle of an SQLite connection (opened on demand).
sqlite3* sqliteHandleOf(db::Connection& conn);

} // namespace velta
