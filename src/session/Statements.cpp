#include "session/Statements.h"

#include <iterator>

namespace velta {

namespace {

struct Entry {
    const char* name;
    const char* sqlite;
    const char* postgresql; // nullptr: the SQLite text serves both
};

#define SAME nullptr
const Entry kEntries[] = {
#define VELTA_STATEMENT(id, sqlite, postgresql) {#id, sqlite, postgresql},
#include "session/Statements.def"
#undef VELTA_STATEMENT
};
#undef SAME

const Entry& entry(Stmt id)
{
    return kEntries[static_cast<size_t>(id)];
}

} // namespace

QString sqlOf(Stmt id, db::Backend backend)
{
    const Entry& e = entry(id);
    if (backend == db::Backend::PostgreSQL && e.postgresql)
        return QString::fromUtf8(e.postgresql);
    return QString::fromUtf8(e.sqlite);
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
