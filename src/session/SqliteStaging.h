#pragma once
// The key of a SQLite connection's private rows. Staged value lists (VELTA.CLAUSULA_IN) are
// rows of VELTA.CLAUSULA_IN_SESSAO under the key of the connection that staged them; the view
// VELTA.CLAUSULA_IN and its triggers read it with VELTA_SESSAO() (sql/sqlite/upgrade-3.sql).

struct sqlite3;

namespace velta {

// Registers VELTA_SESSAO() on the connection: a text unique to it among every connection of
// every process that opens the file (a random UUID), the same for the connection's life.
// Throws db::DbError when SQLite refuses the function.
void registerSqliteStaging(sqlite3* handle);

} // namespace velta
