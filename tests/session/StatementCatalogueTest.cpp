// Every statement of the catalogue compiles on every backend against a fresh schema.
#include "db/DbError.h"
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/Statements.h"
#include "support/QtPrinters.h"
#include "support/SessionDb.h"

#include <gtest/gtest.h>

using namespace velta;

namespace {

// The parameter is a backend name, one instance per entry of test::backends().
class StatementCatalogue : public ::testing::TestWithParam<QString> {};

TEST_P(StatementCatalogue, EveryEntryPreparesInAUserSession)
{
    test::SessionDb db(GetParam());
    TGlobal_Library lib;
    // Login comes before Open, so the statements below are prepared in a user session on the fresh
    // schema.
    db.login(*lib.DBXConnection);
    lib.DBXConnection->Open();
    // Preparing does find what does not compile.
    EXPECT_THROW(db::Query(*lib.DBXConnection, QStringLiteral("SELECT NO_SUCH_FN(1) FROM VELTA.NADA"))
                     .Prepare(),
                 db::DbError);
    const QList<Stmt> all = allStatements();
    // This assertion is fatal because an empty catalogue would let the loop pass without checking
    // anything.
    ASSERT_FALSE(all.isEmpty());
    for (Stmt id : all) {
        const QString sql = sqlOf(id, *lib.DBXConnection);
        EXPECT_FALSE(sql.trimmed().isEmpty()) << stmtName(id).toStdString();
        // Each DbError becomes a non-fatal failure naming the statement, so one bad text does not
        // hide the rest.
        try {
            db::Query(*lib.DBXConnection, sql).Prepare();
        } catch (const db::DbError& e) {
            ADD_FAILURE() << stmtName(id).toStdString() << ": " << e.text().toStdString();
        }
    }
}

TEST(StatementCatalogueTexts, SharedTextsAndNames)
{
    // A text written once serves both backends; names come from the catalogue.
    EXPECT_EQ(sqlOf(Stmt::ClearInClause, db::Backend::SQLite),
              sqlOf(Stmt::ClearInClause, db::Backend::PostgreSQL));
    // Role switching, by contrast, has a separate text per backend.
    EXPECT_NE(sqlOf(Stmt::SessionSetRole, db::Backend::SQLite),
              sqlOf(Stmt::SessionSetRole, db::Backend::PostgreSQL));
    EXPECT_EQ(stmtName(Stmt::NextSequenceValue), QStringLiteral("NextSequenceValue"));
    QStringList names;
    for (Stmt id : allStatements())
        names << stmtName(id);
    // Names are unique when the set is as large as the list; a repeated name shrinks the set, e.g.
    // three names with one duplicate give 2 against 3.
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
}

// Each instance is named after its backend string.
INSTANTIATE_TEST_SUITE_P(Backends, StatementCatalogue, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
