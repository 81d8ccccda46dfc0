// Sequences, role check and the staging of value lists.
#include "db/DbError.h"
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "session/SharedRoutines.h"
#include "support/DbErrors.h"
#include "support/DemoDbTest.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>

using namespace velta;

namespace {

class SharedRoutines : public test::DemoDbTest {
protected:
    // The staged rows of a key as "COLUMN:value" texts, in insertion order.
    QStringList staged(db::Connection& c, int key)
    {
        // Rows come back sorted by their values. Only non-null columns are listed. A value
        // returned as text has its space turned into 'T', so dates read the same on every backend.
        db::Query q(c, QStringLiteral("SELECT NUMERO, CARACTER, DATA FROM VELTA.CLAUSULA_IN "
                                      "WHERE CHAVE = :K ORDER BY NUMERO, CARACTER, DATA"));
        q.bind(QStringLiteral("K"), key);
        q.Open();
        QStringList rows;
        while (q.next()) {
            QStringList filled;
            for (const char* column : {"NUMERO", "CARACTER", "DATA"}) {
                const QVariant v = q.value(QString::fromLatin1(column));
                if (!v.isNull())
                    filled << QString::fromLatin1(column) + QLatin1Char(':')
                            + (v.typeId() == QMetaType::QDateTime
                                   ? v.toDateTime().toString(Qt::ISODate)
                                   : v.toString().replace(QLatin1Char(' '), QLatin1Char('T')));
            }
            rows << filled.join(QLatin1Char(','));
        }
        return rows;
    }
};

TEST_P(SharedRoutines, NextSequenceValueTrimsTheNameAndCountsUp)
{
    // Spaces, tabs and CR/LF around the name are trimmed. The value is whole, and the next call
    // returns one more.
    const double first = NextSequenceValue(QStringLiteral(" \t VELTA.SQ_MODELO_DOCUMENTO \r\n"));
    EXPECT_EQ(NextSequenceValue(QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO")), first + 1);
    EXPECT_EQ(first, std::floor(first));
    // Sequences are separate: the query sequence goes on from the demo queries it numbered.
    db::Query queries(conn(), QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_QUERY"));
    queries.Open();
    queries.next();
    const double numbered = queries.value(0).toDouble();
    queries.Close();
    // The next query id is the count of demo queries plus one, which holds because the demo
    // queries took their ids from this sequence.
    EXPECT_EQ(NextSequenceValue(QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_QUERY")), numbered + 1);
}

TEST_P(SharedRoutines, NextSequenceValueReportsEveryFailureAsAMissingSequence)
{
    // The message carries the trimmed name.
    EXPECT_EQ(test::dbErrorOf([] { NextSequenceValue(QStringLiteral("  VELTA.SQ_NADA\t")); }),
              QStringLiteral("Sequence VELTA.SQ_NADA não existe!"));
    // The name is bound, never written into the statement: text that would change it is just
    // a name that does not exist.
    const QString hostile = QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO; DELETE FROM VELTA.GRUPO_DOCUMENTO");
    // The whole text appears in the message as a name. The group count still being 2 shows that
    // the embedded DELETE never ran.
    EXPECT_EQ(test::dbErrorOf([&] { NextSequenceValue(hostile); }),
              QStringLiteral("Sequence ") + hostile + QStringLiteral(" não existe!"));
    db::Query groups(conn(), QStringLiteral("SELECT COUNT(*) FROM VELTA.GRUPO_DOCUMENTO"));
    groups.Open();
    ASSERT_TRUE(groups.next());
    EXPECT_EQ(groups.value(0).toInt(), 2);
}

TEST_P(SharedRoutines, UserHasRoleCountsDirectGrantsOnly)
{
    // ROLE_VIA holds VELTA_ADMIN; a user holding only ROLE_VIA does not hold VELTA_ADMIN.
    const QString suffix = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    const QString via = QStringLiteral("GERENTE_") + suffix;
    const QString user = QStringLiteral("CARLA_") + suffix;
    createDatabaseRole(admin(), via);
    grantDatabaseRole(admin(), QStringLiteral("VELTA_ADMIN"), via);
    createDatabaseUser(admin(), user, QStringLiteral("carla"));
    grantDatabaseRole(admin(), QStringLiteral("VELTA_USER"), user);
    // The new user holds the intermediate role directly and VELTA_ADMIN only through it.
    grantDatabaseRole(admin(), via, user);
    EXPECT_TRUE(UserHasRole(QStringLiteral("VELTA_ADMIN"))); // ANA, direct grant
    EXPECT_TRUE(UserHasRole(QStringLiteral("VELTA_USER")));
    // Role names must match exactly, so the lower-case name is not found.
    EXPECT_FALSE(UserHasRole(QStringLiteral("velta_admin"))); // exact name, case included
    EXPECT_FALSE(UserHasRole(QStringLiteral("NO_SUCH_ROLE")));

    conn().Close();
    // As the new user, the directly granted role is found, while VELTA_ADMIN, held only through
    // it, is not.
    db().login(conn(), user, QStringLiteral("carla"));
    EXPECT_TRUE(UserHasRole(via));
    EXPECT_FALSE(UserHasRole(QStringLiteral("VELTA_ADMIN")));

    conn().Close();
    db().login(conn(), QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    EXPECT_FALSE(UserHasRole(QStringLiteral("VELTA_ADMIN")));
}

TEST_P(SharedRoutines, AddInClauseValueChoosesTheColumnByKind)
{
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 30, 5));
    const struct {
        QVariant value;
        QString row;
    } cases[] = {
        {QVariant(2.5), QStringLiteral("NUMERO:2.5")},
        {QVariant(7), QStringLiteral("NUMERO:7")},
        {QVariant::fromValue<short>(-3), QStringLiteral("NUMERO:-3")},
        {QVariant::fromValue<float>(0.5f), QStringLiteral("NUMERO:0.5")},
        {QVariant::fromValue<uchar>(200), QStringLiteral("NUMERO:200")},
        {QVariant(when), QStringLiteral("DATA:2024-03-09T14:30:05")},
        {QVariant(QStringLiteral("O'Brien")), QStringLiteral("CARACTER:O'Brien")},
    };
    // Each case is staged under its own key, 1 to 7, so each read sees exactly one row.
    int key = 0;
    for (const auto& c : cases) {
        ++key;
        AddInClauseValue(key, c.value);
        QStringList rows = staged(conn(), key);
        ASSERT_EQ(rows.size(), 1) << c.row.toStdString();
        rows[0].remove(QStringLiteral(".000")); // fractional seconds where a backend keeps them
        EXPECT_EQ(rows[0], c.row);
    }

    // Refused kinds: invalid, bool, 64-bit and unsigned integers other than uchar, signed char,
    // bytes, lists and null pointer. Each gives the same message and stages nothing under key 99.
    const QVariant refused[] = {QVariant(),
                                QVariant(true),
                                QVariant::fromValue<qlonglong>(5),
                                QVariant::fromValue<uint>(5),
                                QVariant::fromValue<ushort>(5),
                                QVariant::fromValue<signed char>(5),
                                QVariant(QByteArray("x")),
                                QVariant(QVariantList{1, 2}),
                                QVariant::fromValue(nullptr)};
    for (const QVariant& v : refused) {
        EXPECT_EQ(test::dbErrorOf([&] { AddInClauseValue(99, v); }),
                  QStringLiteral("Tipo de dado inválido!"))
            << v.typeName();
    }
    EXPECT_TRUE(staged(conn(), 99).isEmpty());
}

TEST_P(SharedRoutines, AStagedListIsReplacedAsAWhole)
{
    const QStringList lines{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // A row under key 8 must survive the clearing of key 7.
    AddInClauseValue(8, QStringLiteral("other key"));
    // Two rounds of clear-then-add leave exactly three rows, not six.
    for (int round = 0; round < 2; ++round) {
        ClearInClause(7);
        for (const QString& line : lines)
            AddInClauseValue(7, line);
    }
    EXPECT_EQ(staged(conn(), 7), (QStringList{QStringLiteral("CARACTER:A"),
                                             QStringLiteral("CARACTER:B"),
                                             QStringLiteral("CARACTER:C")}));
    EXPECT_EQ(staged(conn(), 8).size(), 1);
}

// Two connections of the session (two processes would be the same): each stages under the same
// key and reads, replaces and clears only its own rows; a new connection starts with none.
TEST_P(SharedRoutines, EachConnectionSeesOnlyTheListsItStaged)
{
    // The session object's second connection, opened here by hand.
    db::Connection& other = *Global_Library->SQLconectionThreads;
    other.Open();
    ClearInClause(conn(), 3);
    AddInClauseValue(conn(), 3, QStringLiteral("RJ"));
    ClearInClause(other, 3);
    AddInClauseValue(other, 3, QStringLiteral("SP"));
    AddInClauseValue(other, 3, QStringLiteral("MG"));
    // Duplicates are kept, so MG is staged twice.
    AddInClauseValue(other, 3, QStringLiteral("MG"));
    EXPECT_EQ(staged(conn(), 3), QStringList{QStringLiteral("CARACTER:RJ")});
    EXPECT_EQ(staged(other, 3), (QStringList{QStringLiteral("CARACTER:MG"), QStringLiteral("CARACTER:MG"),
                                            QStringLiteral("CARACTER:SP")}));
    // Deleting and changing through the view touch the connection's own rows only.
    other.Execute(QStringLiteral("DELETE FROM VELTA.CLAUSULA_IN WHERE CARACTER = 'MG'"));
    other.Execute(QStringLiteral("UPDATE VELTA.CLAUSULA_IN SET CARACTER = 'ES' WHERE CHAVE = 3"));
    // This UPDATE sets NUMERO on the first connection's own row only.
    conn().Execute(QStringLiteral("UPDATE VELTA.CLAUSULA_IN SET NUMERO = 1 WHERE CHAVE = 3"));
    EXPECT_EQ(staged(other, 3), QStringList{QStringLiteral("CARACTER:ES")});
    EXPECT_EQ(staged(conn(), 3), QStringList{QStringLiteral("NUMERO:1,CARACTER:RJ")});
    ClearInClause(other, 3);
    EXPECT_TRUE(staged(other, 3).isEmpty());
    EXPECT_EQ(staged(conn(), 3).size(), 1);

    // Staged before a reopen, this row is gone afterwards. The other connection's row stays.
    AddInClauseValue(other, 3, QStringLiteral("SP"));
    other.Close();
    other.Open();
    EXPECT_TRUE(staged(other, 3).isEmpty());
    EXPECT_EQ(staged(conn(), 3).size(), 1);
}

TEST_P(SharedRoutines, RoutinesNeedTheSessionObject)
{
    // With the global session object gone, the one-argument overloads fail with an error instead
    // of running.
    delete Global_Library;
    Global_Library = nullptr;
    EXPECT_FALSE(test::dbErrorOf([] { ClearInClause(1); }).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedRoutines, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

// Two PostgreSQL sessions staging the same key each see only their own rows.
TEST(SharedRoutinesPostgres, StagedRowsArePrivateToTheDatabaseSession)
{
    // Runs only when a PostgreSQL admin URI is configured.
    if (test::postgresAdminUri().isEmpty())
        GTEST_SKIP() << "VELTA_TEST_PG not set";
    test::SessionDb db(QStringLiteral("postgresql"));
    TGlobal_Library ana;
    TGlobal_Library bruno;
    db.login(*ana.DBXConnection);
    db.login(*bruno.DBXConnection, QStringLiteral("BRUNO"), QStringLiteral("bruno"));

    for (const QString& v : {QStringLiteral("A1"), QStringLiteral("A2")})
        AddInClauseValue(*ana.DBXConnection, 1, v);
    AddInClauseValue(*bruno.DBXConnection, 1, QStringLiteral("B1"));
    // Clearing in one session leaves the other session's rows under the same key.
    ClearInClause(*bruno.DBXConnection, 1); // removes BRUNO's rows only
    AddInClauseValue(*bruno.DBXConnection, 1, QStringLiteral("B2"));

    const auto values = [](db::Connection& c) {
        db::Query q(c, QStringLiteral("SELECT CARACTER FROM VELTA.CLAUSULA_IN WHERE CHAVE = 1 "
                                      "ORDER BY CARACTER"));
        q.Open();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    EXPECT_EQ(values(*ana.DBXConnection), (QStringList{QStringLiteral("A1"), QStringLiteral("A2")}));
    EXPECT_EQ(values(*bruno.DBXConnection), QStringList{QStringLiteral("B2")});

    // A new session of the same user starts with no staged rows.
    ana.DBXConnection->Close();
    EXPECT_TRUE(values(*ana.DBXConnection).isEmpty());
}

} // namespace
