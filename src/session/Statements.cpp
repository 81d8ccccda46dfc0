/*
 * Builds a table of statement texts from the Statements.def X-macro, one entry per statement in
 * order. Each entry holds a name, the SQLite text and an optional PostgreSQL text. SAME expands to
 * nullptr, meaning PostgreSQL shares the SQLite text.
 */
#include "session/Statements.h"

#include <iterator>

namespace velta {

namespace {

#define SAME nullptr
const StatementText kEntries[] = {
#define VELTA_STATEMENT(id, sqlite, postgresql) {#id, sqlite, postgresql},
#include "session/Statements.def"
#undef VELTA_STATEMENT
};
#undef SAME

const StatementText& entry(Stmt id)
{
    // Relies on the n-th entry matching Stmt value n.
    return kEntries[static_cast<size_t>(id)];
}

} // namespace

QString sqlOf(const StatementText& e, db::Backend backend)
{
    // A null PostgreSQL text falls back to the SQLite one.
    if (backend == db::Backend::PostgreSQL && e.postgresql)
        return QString::fromUtf8(e.postgresql);
    return QString::fromUtf8(e.sqlite);
}

QString sqlOf(Stmt id, db::Backend backend)
{
    return sqlOf(entry(id), backend);
}

QString sqlOf(Stmt id, const db::Connection& conn)
{
    return sqlOf(id, conn.backend());
}

QString stmtName(Stmt id)
{
    return QString::fromLatin1(entry(id).name);
}

QList<Stmt> allStatements()
{
    QList<Stmt> all;
    for (size_t i = 0; i < std::size(kEntries); ++i)
        all << static_cast<Stmt>(i);
    return all;
}

} // namespace velta
