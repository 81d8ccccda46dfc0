/*
 * Builds one table of statement texts from DemoStatements.def, in the same order as the DemoStmt
 * enum made from that file, so each enum value indexes its own entry.
 */
#include "demo/DemoStatements.h"

namespace velta::demo {

namespace {

// SAME reads as nullptr only while the .def file is expanded below.
#define SAME nullptr
const StatementText kEntries[] = {
#define VELTA_STATEMENT(id, sqlite, postgresql) {#id, sqlite, postgresql},
#include "demo/DemoStatements.def"
#undef VELTA_STATEMENT
};
#undef SAME

} // namespace

QString sqlOf(DemoStmt id, const db::Connection& conn)
{
    return velta::sqlOf(kEntries[static_cast<size_t>(id)], conn.backend());
}

void execute(db::Connection& conn, DemoStmt id, const db::Bindings& bindings)
{
    conn.Execute(sqlOf(id, conn), bindings);
}

} // namespace velta::demo
