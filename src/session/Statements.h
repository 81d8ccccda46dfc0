#pragma once
// The statement catalogue (see Statements.def): the text of every statement the module
// issues, per backend.
#include "db/Connection.h"

#include <QList>
#include <QString>

namespace velta {

// One entry of a catalogue: its name and its text per backend (postgresql nullptr: the SQLite
// text serves both). Libraries above session keep catalogues of their own in this form
// (demo/DemoStatements.def).
struct StatementText {
    const char* name;
    const char* sqlite;
    const char* postgresql;
};
// The entry's text for a backend (SQLite for Unknown).
QString sqlOf(const StatementText& entry, db::Backend backend);

enum class Stmt {
#define VELTA_STATEMENT(id, sqlite, postgresql) id,
#include "session/Statements.def"
#undef VELTA_STATEMENT
};

// The text of a statement for a backend (SQLite for Unknown, so errors surface at the driver).
QString sqlOf(Stmt id, db::Backend backend);
// The text for the backend the connection's "DataBase" parameter names.
QString sqlOf(Stmt id, const db::Connection& conn);
// The entry's name as written in the catalogue ("NextSequenceValue").
QString stmtName(Stmt id);
// Every entry, in catalogue order.
QList<Stmt> allStatements();

} // namespace velta
