// SQL text the search dialogs write: predicates, condition lines, captions, statement lines.
#include "lookup/SearchSql.h"

#include <gtest/gtest.h>

using namespace velta;
using velta::db::Backend;

// Predicado trims the typed text, doubles each single quote inside it, and wraps the result in
// quotes after the operator's SQL, always ending with one space; for example "O'Brien" with "="
// gives "= 'O''Brien' ".
TEST(SearchSql, PredicadoPerOperatorQuotesTheTrimmedText)
{
    struct Case {
        const char* op;
        const char* text;
        const char* expected;
    };
    // The three word operators become LIKE patterns: "Contendo" puts % on both sides, "Iniciado"
    // only after the text and "Finalizado" only before it. The comparison operators quote numbers
    // too, so "5" is written as '5'.
    const Case cases[] = {
        {"Contendo", "  ab ", "LIKE '%ab%' "},
        {"Iniciado", "ab", "LIKE 'ab%' "},
        {"Finalizado", "ab", "LIKE '%ab' "},
        {"=", "ab", "= 'ab' "},
        {"<", "5", "< '5' "},
        {"<=", "5", "<= '5' "},
        {">", "5", "> '5' "},
        {">=", "5", ">= '5' "},
        {"<>", "x", "<> 'x' "},
        {"=", "O'Brien", "= 'O''Brien' "},
        {"Contendo", "a'--", "LIKE '%a''--%' "},
    };
    // Streaming the operator and text names the failing row when one case of the table breaks.
    for (const Case& c : cases)
        EXPECT_EQ(Predicado(QString::fromUtf8(c.op), QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.op << " " << c.text;
    // An operator outside the table throws instead of being copied into the SQL.
    EXPECT_THROW(Predicado(QStringLiteral("; DROP"), QStringLiteral("x")), std::invalid_argument);
}

TEST(SearchSql, TextLiteralsStayLiteralsOnEveryBackend)
{
    // With no backend given, a backslash is kept as it is and only the single quote is doubled.
    EXPECT_EQ(QuoteText(QStringLiteral("a\\b'c")), QStringLiteral("'a\\b''c'"));
    // On PostgreSQL a text with a backslash gets the E prefix and its backslash doubled, so the
    // backslash stays a literal character.
    EXPECT_EQ(QuoteText(QStringLiteral("a\\b'c"), Backend::PostgreSQL),
              QStringLiteral("E'a\\\\b''c'"));
    // Without a backslash, PostgreSQL gets a plain quoted literal with no E prefix.
    EXPECT_EQ(QuoteText(QStringLiteral("ab"), Backend::PostgreSQL), QStringLiteral("'ab'"));
    // A NUL character is dropped from the literal, so "a", NUL, "b" becomes 'ab'.
    EXPECT_EQ(QuoteText(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("'ab'"));
    // QuoteIdentifier wraps the name in double quotes and doubles any double quote inside it;
    // accented letters stay as they are.
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("Có\"digo")), QStringLiteral("\"Có\"\"digo\""));
}

TEST(SearchSql, ConditionLinePerOperatorAndCaseOption)
{
    struct Case {
        const char* op;
        TCaseOption option;
        const char* expected;
    };
    // "=" and "<" with Identico compare the quoted column directly. Every other case casts the
    // column to TEXT. Maiusculas wraps it in Upper and upper-cases the text ("aB" becomes 'AB'),
    // and Minusculas uses Lower and 'ab'.
    const Case cases[] = {
        {"=", TCaseOption::Identico, "WHERE \"Descrição\" = 'aB' "},
        {"<", TCaseOption::Identico, "WHERE \"Descrição\" < 'aB' "},
        {"Contendo", TCaseOption::Identico, "WHERE CAST(\"Descrição\" AS TEXT) LIKE '%aB%' "},
        {"Contendo", TCaseOption::Maiusculas,
         "WHERE Upper(CAST(\"Descrição\" AS TEXT)) LIKE '%AB%' "},
        {"Iniciado", TCaseOption::Minusculas,
         "WHERE Lower(CAST(\"Descrição\" AS TEXT)) LIKE 'ab%' "},
        {"<>", TCaseOption::Maiusculas, "WHERE Upper(CAST(\"Descrição\" AS TEXT)) <> 'AB' "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchCondition(QStringLiteral("Descrição"), QString::fromUtf8(c.op),
                                  QStringLiteral("aB"), c.option),
                  QString::fromUtf8(c.expected))
            << c.op;
}

TEST(SearchSql, CaptionsAreTakenOnceAndRemovedFromThePlainStatement)
{
    // Each double-quoted name becomes a caption in order of appearance, and "Código" is listed
    // once although it appears twice.
    const ParsedCaptions p = ParseCaptions(QStringLiteral(
        "SELECT A \"Código\", B \"Descrição\", C \"Descrição Longa\"\nFROM T ORDER BY \"Código\""));
    EXPECT_EQ(p.captions, (QStringList{"Código", "Descrição", "Descrição Longa"}));
    // Quoted names are cut from the statement with their quotes, but the spaces around them stay,
    // which leaves "A , B".
    EXPECT_EQ(p.plainSql, QStringLiteral("SELECT A , B , C \nFROM T ORDER BY "));

    const ParsedCaptions none = ParseCaptions(QStringLiteral("SELECT A, B FROM T"));
    EXPECT_TRUE(none.captions.isEmpty());
    EXPECT_EQ(none.plainSql, QStringLiteral("SELECT A, B FROM T"));
    // An unpaired quotation mark starts no caption.
    EXPECT_EQ(ParseCaptions(QStringLiteral("SELECT A \"X\" FROM \"T")).captions, QStringList{"X"});
}

TEST(SearchSql, ConditionAndOrderingReplaceOnlyTheirOwnPart)
{
    SearchStatement s;
    // Reset wraps the statement in "SELECT * FROM ( ... ) PESQUISA" and writes the two marker
    // lines. The ordering text " Código " is trimmed and quoted into the ORDER BY line after its
    // marker.
    s.Reset(QStringLiteral("SELECT A \"Código\"\nFROM T"), QStringLiteral(" Código "));
    EXPECT_EQ(s.Lines(), (QStringList{"SELECT * FROM (", "SELECT A \"Código\"\nFROM T",
                                      ") PESQUISA", "/* Clausula WHERE */",
                                      "/* Clausula ORDER BY */", "ORDER BY \"Código\""}));
    s.SetCondition(QStringLiteral("WHERE \"Código\" = '1' "));
    // A second SetCondition replaces the first instead of adding another WHERE line.
    s.SetCondition(QStringLiteral("WHERE \"Código\" = '2' "));
    EXPECT_EQ(s.ConditionLine(), QStringLiteral("WHERE \"Código\" = '2' "));
    // OrderByLine quotes each column and doubles inner quotes, so A"x becomes "A""x". It then
    // joins the pairs with ", " and adds DESC or ASC.
    s.SetOrdering(OrderByLine(QList<std::pair<QString, Qt::SortOrder>>{
        {QStringLiteral("B"), Qt::DescendingOrder}, {QStringLiteral("A\"x"), Qt::AscendingOrder}}));
    EXPECT_EQ(s.OrderingLine(), QStringLiteral("ORDER BY \"B\" DESC, \"A\"\"x\" ASC"));
    EXPECT_EQ(s.ConditionLine(), QStringLiteral("WHERE \"Código\" = '2' "));
    // Setting a condition adds one line, making six lines become seven.
    EXPECT_EQ(s.Lines().size(), 7);
    // An empty condition removes the WHERE line, bringing the count back to six.
    s.SetCondition(QString());
    EXPECT_EQ(s.ConditionLine(), QString());
    EXPECT_EQ(s.Lines().size(), 6);

    // A caller's statement that holds a marker's text does not confuse the markers.
    s.Reset(QStringLiteral("/* Clausula WHERE */"));
    // The statement itself is the marker's text and sits at index 1, yet the condition still lands
    // after the real marker.
    s.SetCondition(QStringLiteral("WHERE 1 = 1"));
    EXPECT_EQ(s.Lines()[1], QStringLiteral("/* Clausula WHERE */"));
    EXPECT_EQ(s.ConditionLine(), QStringLiteral("WHERE 1 = 1"));
}
