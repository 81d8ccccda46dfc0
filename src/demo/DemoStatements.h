#pragma once
// The statements that write the demo content (DemoStatements.def), per backend.
#include "session/Statements.h"

namespace velta::demo {

enum class DemoStmt {
#define VELTA_STATEMENT(id, sqlite, postgresql) id,
#include "demo/DemoStatements.def"
#undef VELTA_STATEMENT
};

// The text of a statement for the backend of the connection.
QString sqlOf(DemoStmt id, const db::Connection& conn);

// Runs a statement with its bindings.
void execute(db::Connection& conn, DemoStmt id, const db::Bindings& bindings);

} // namespace velta::demo
