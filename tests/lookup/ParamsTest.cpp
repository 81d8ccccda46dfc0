// Parameter names of a lookup statement and their substitution.
#include "lookup/vlPesquisa.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace velta;

namespace {

QStringList names(const LookupParams& params)
{
    QStringList out;
    for (const db::Param& p : params)
        out << p.Name();
    return out;
}

} // namespace

TEST(LookupParams, ParseParamsTakesEveryMarkerOutsideQuotesAndComments)
{
    struct Case {
        const char* sql;
        QStringList expected;
    };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :CODE AND B = :CODE2", {"CODE", "CODE2"}},
        {"WHERE A=:X,B=:y)\r\nAND C=:X;", {"X", "y", "X"}},
        {"WHERE A = ':NOT' AND \"B:no\" = :YES", {"YES"}},
        {"WHERE A::text = :A -- :NOTE\n/* :NO */ AND B = :B", {"A", "B"}},
        {"WHERE A = :", {}},
    };
    for (const Case& c : cases) {
        TvlPesquisa button;
        button.CorvantaOptions().setSQL(QStringList{QString::fromUtf8(c.sql)});
        EXPECT_EQ(names(button.CorvantaOptions().Params()), c.expected) << c.sql;
    }
}

TEST(LookupParams, SettingSqlEmptiesTheParametersAndAssignCopiesTheSearchPart)
{
    TvlPesquisa a, b;
    TCorvanta& o = a.CorvantaOptions();
    o.setSQL({QStringLiteral("SELECT 1 WHERE X = :P")});
    o.Params().ParamByName(QStringLiteral("P")).setValue(3);
    o.Result = 1;
    o.ResultDesc = 2;
    o.Default = 2;
    o.PacketRecords = 50;
    o.Operator = TOperador::Iniciado;
    o.MsgNotFound = QStringLiteral("Pasta Não Encontrada");
    o.Width = 600;

    b.setCorvantaOptions(o);
    const TCorvanta& c = b.CorvantaOptions();
    EXPECT_EQ(c.SQL(), o.SQL());
    EXPECT_EQ(names(c.Params()), QStringList{"P"});
    EXPECT_FALSE(c.Params()[0].Bound()) << "values are not copied";
    EXPECT_EQ(c.Default, 2);
    EXPECT_EQ(c.PacketRecords, 50);
    EXPECT_EQ(c.Operator, TOperador::Iniciado);
    EXPECT_EQ(c.Result, 0);
    EXPECT_EQ(c.ResultDesc, 0);
    EXPECT_EQ(c.MsgNotFound, QStringLiteral("...Não Encontrado"));
    EXPECT_EQ(c.Width, 468);

    o.setSQL({QStringLiteral("SELECT 2")});
    EXPECT_EQ(o.Params().Count(), 0);
    EXPECT_EQ(OperatorIndex(TOperador::Contendo), 3);
    EXPECT_EQ(OperatorIndex(TOperador::Diferente), 9);
}

TEST(LookupParams, ApplyParamsWritesTypedLiteralsIntoWholeMarkers)
{
    struct Value {
        const char* name;
        QVariant value;
    };
    struct Case {
        const char* sql;
        QList<Value> values;
        const char* expected;
    };
    const Case cases[] = {
        // CODE's value stays out of CODE2's marker, whichever comes first.
        {"WHERE A = :CODE2", {{"CODE", 5}, {"CODE2", 6}}, "WHERE A = 6"},
        {"WHERE A = :CODE2 AND B = :CODE", {{"CODE", 5}, {"CODE2", 6}}, "WHERE A = 6 AND B = 5"},
        // Names match without regard to case; each entry takes the first marker left.
        {"WHERE A = :x OR B = :X", {{"X", 1}}, "WHERE A = 1 OR B = :X"},
        {"WHERE A = :x OR B = :X", {{"X", 1}, {"x", 2}}, "WHERE A = 1 OR B = 2"},
        // Text is quoted with quotes doubled; numbers stay numbers.
        {"WHERE N = :N", {{"N", QStringLiteral("O'Brien")}}, "WHERE N = 'O''Brien'"},
        {"WHERE N = :N", {{"N", QStringLiteral("x' OR '1'='1")}}, "WHERE N = 'x'' OR ''1''=''1'"},
        {"WHERE N = :N", {{"N", 2.5}}, "WHERE N = 2.5"},
        {"WHERE N = :N", {{"N", qlonglong(12345678901)}}, "WHERE N = 12345678901"},
        // A negative number after a minus sign must not turn into a comment.
        {"SELECT 10 -:N", {{"N", -5}}, "SELECT 10 -(-5)"},
        // Dates are day counts.
        {"WHERE D = :D", {{"D", QDate(2000, 1, 1)}}, "WHERE D = 36526"},
        {"WHERE D = :D", {{"D", QDateTime(QDate(1900, 1, 1), QTime(12, 0))}}, "WHERE D = 2.5"},
        // No value, or a value of another type: the marker stays.
        {"WHERE A = :A AND B = :B", {{"A", QVariant()}, {"B", true}}, "WHERE A = :A AND B = :B"},
        // Markers inside quoted literals and comments are text, not markers.
        {"WHERE A = ':A' AND B = :A -- :A", {{"A", QStringLiteral("v")}},
         "WHERE A = ':A' AND B = 'v' -- :A"},
        // A substituted text holding a marker's spelling is not substituted again.
        {"WHERE A = :A AND B = :B", {{"A", QStringLiteral(":B")}, {"B", 1}},
         "WHERE A = ':B' AND B = 1"},
    };
    for (const Case& c : cases) {
        TvlPesquisa button;
        TCorvanta& o = button.CorvantaOptions();
        for (const Value& v : c.values) {
            db::Param& p = o.Params().Add(QString::fromUtf8(v.name));
            if (v.value.isValid())
                p.setValue(v.value);
        }
        EXPECT_EQ(o.ApplyParams(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    }
}

TEST(LookupParams, TextOnPostgreSqlIsAnEscapeLiteralWhenItHoldsABackslash)
{
    EXPECT_EQ(ParamLiteral(QStringLiteral("a\\' OR 1=1 --"), db::Backend::PostgreSQL),
              QStringLiteral("E'a\\\\'' OR 1=1 --'"));
    EXPECT_EQ(ParamLiteral(std::nan(""), db::Backend::SQLite), QString());
}
