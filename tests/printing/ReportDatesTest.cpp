// Dates reach the reports as dates on every backend (SQLite stores them as ISO texts): the
// demo reports print them in the short date format, as the page dump shows.
#include "db/ClientDataSet.h"
#include "db/Query.h"
#include "demo/DemoContent.h"
#include "demo/DemoTemplates.h"
#include "printing/QueryPreparation.h"
#include "printing/ReportRunner.h"
#include "report/PageModel.h"
#include "support/DemoDbTest.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <gtest/gtest.h>

using namespace velta;

namespace {

class ReportDates : public test::DemoDbTest {
protected:
    // The page dump of a report run of the template, its panel left alone.
    QString dumpOf(QueryPreparation& prep, const QString& description)
    {
        const double id = templateId(description);
        TemplateRow row(&conn());
        EXPECT_TRUE(row.Open(id));
        ReportRunner runner(prep, row);
        QString dump;
        ReportOutput out;
        out.preview = out.print = [&](TemplateReport& r) { dump = report::dumpDocument(*r.Generate()); };
        runner.PreviewReport(id, defaultPanelValues(readParameterRows(conn(), id)), out);
        prep.RemoveQueryDataSources(id);
        return dump;
    }
};

TEST_P(ReportDates, DemoReportsPrintDatesInTheShortDateFormat)
{
    // The date of an order of customer 1 (the default of "Pedidos do cliente"), as stored:
    // ISO text on SQLite, a date on PostgreSQL.
    db::Query q(conn(), QStringLiteral("SELECT DATA_PEDIDO FROM VELTA.PEDIDO WHERE ID_CLIENTE = 1 "
                                       "ORDER BY DATA_PEDIDO"));
    q.Open();
    ASSERT_TRUE(q.next());
    const QVariant stored = q.value(0);
    q.Close();
    const QDate date = stored.typeId() == QMetaType::QDate
                           ? stored.toDate()
                           : QDate::fromString(stored.toString(), Qt::ISODate);
    ASSERT_TRUE(date.isValid()) << stored.toString().toStdString();
    const QString shown = QLatin1Char('"') + date.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('"');

    static const QRegularExpression iso(QStringLiteral("\"\\d{4}-\\d{2}-\\d{2}"));
    QueryPreparation prep(&conn());
    for (const QString& name : demo::reportTemplates()) {
        SCOPED_TRACE(name.toStdString());
        const QString dump = dumpOf(prep, name);
        ASSERT_FALSE(dump.isEmpty());
        EXPECT_FALSE(iso.match(dump).hasMatch()) << iso.match(dump).captured().toStdString();
        if (name == QLatin1String("Clientes e pedidos")
            || name == QLatin1String("Pedidos do cliente")) {
            EXPECT_TRUE(dump.contains(shown)) << shown.toStdString();
        }
    }
}

TEST_P(ReportDates, AQueryDatasetTypesDeclaredDateColumnsAsDates)
{
    // A column read straight from a DATE column is a date; a date computed into text is not
    // taken for one.
    QueryPreparation prep(&conn());
    admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO (ID_MODELO_DOCUMENTO, "
                                   "ID_GRUPO_DOCUMENTO_PASTA, DESCRICAO, TIPO) "
                                   "SELECT 990, MIN(ID_GRUPO_DOCUMENTO_PASTA), 'Datas', 'R' "
                                   "FROM VELTA.GRUPO_DOCUMENTO_PASTA"));
    admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY (ID_MODELO_DOCUMENTO_QUERY, "
                                   "ID_MODELO_DOCUMENTO, NOME, PESQUISA, COMANDO_SQL) VALUES (99001, 990, "
                                   "'Q', 0, :S)"),
                    {{QStringLiteral("S"),
                      QStringLiteral("SELECT P.DATA_PEDIDO, P.DATA_PEDIDO AS QUANDO, "
                                     "'2024-03-05' AS TEXTO FROM VELTA.PEDIDO P "
                                     "WHERE P.ID_PEDIDO = 1")}});
    prep.CreateQueryDataSources(QStringLiteral("R"), 990);
    DataSetPipeline* pipe = prep.findPipeline(QStringLiteral("Q"));
    ASSERT_NE(pipe, nullptr);
    pipe->open();
    pipe->first();
    ASSERT_FALSE(pipe->eof());
    EXPECT_EQ(pipe->fieldNames().join(QLatin1Char(',')).toUpper().split(QLatin1Char(',')),
              (QStringList{QStringLiteral("DATA_PEDIDO"), QStringLiteral("QUANDO"), QStringLiteral("TEXTO")}));
    EXPECT_EQ(pipe->value(0).typeId(), QMetaType::QDate);
    EXPECT_EQ(pipe->value(1).typeId(), QMetaType::QDate);
    EXPECT_EQ(pipe->value(2).typeId(), QMetaType::QString);
    prep.RemoveQueryDataSources(990);
}

// "DATA_PEDIDO BETWEEN :DATA_INI AND :DATA_FIM", the date inputs left as dates: both ends
// are taken in on every backend (SQLite once compared the last day with a date and time and
// left it out). The range runs between the dates of two demo orders, so both ends hold orders.
TEST_P(ReportDates, ADateRangeTakesInBothEndsOnEveryBackend)
{
    demo::DemoTemplate t{"Intervalo de datas", "PEDIDOS",
                         {{"Q",
                           "SELECT P.ID_PEDIDO FROM VELTA.PEDIDO P\n"
                           "WHERE P.DATA_PEDIDO BETWEEN :DATA_INI AND :DATA_FIM ORDER BY 1",
                           0, nullptr}},
                         {{"DATA_INI", "Data", "De", "", 1, 90, 0, nullptr},
                          {"DATA_FIM", "Data", "Até", "", 2, 90, 0, nullptr}}};
    demo::seedTemplate(admin(), t);
    const double id = templateId(QStringLiteral("Intervalo de datas"));

    // Every order's date, read as the database gives it.
    std::vector<std::pair<int, QDate>> orders;
    db::Query all(conn(), QStringLiteral("SELECT ID_PEDIDO, DATA_PEDIDO FROM VELTA.PEDIDO"));
    all.Open();
    while (all.next()) {
        const QVariant v = all.value(1);
        orders.emplace_back(all.value(0).toInt(), v.typeId() == QMetaType::QString
                                                      ? QDate::fromString(v.toString(), Qt::ISODate)
                                                      : v.toDate());
    }
    all.Close();
    ASSERT_GT(orders.size(), 10u);
    std::vector<QDate> dates;
    for (const auto& o : orders)
        dates.push_back(o.second);
    std::sort(dates.begin(), dates.end());
    const QDate from = dates[dates.size() / 4];
    const QDate to = dates[dates.size() / 2];
    std::set<int> expected;
    for (const auto& [order, date] : orders)
        if (date >= from && date <= to)
            expected.insert(order);

    QueryPreparation prep(&conn());
    prep.CreateQueryDataSources(QStringLiteral("R"), id);
    prep.ApplyParameterValues(QStringLiteral("R"), id,
                              {PanelValue::dateInput(QStringLiteral("DATA_INI"), from),
                               PanelValue::dateInput(QStringLiteral("DATA_FIM"), to)});
    DataSetPipeline* pipe = prep.findPipeline(QStringLiteral("Q"));
    ASSERT_NE(pipe, nullptr);
    std::set<int> got;
    for (pipe->first(); !pipe->eof(); pipe->next())
        got.insert(pipe->value(0).toInt());
    prep.RemoveQueryDataSources(id);
    EXPECT_EQ(got, expected) << "from " << from.toString(Qt::ISODate).toStdString() << " to "
                             << to.toString(Qt::ISODate).toStdString();
    // The last day's orders are among them.
    EXPECT_TRUE(std::any_of(orders.begin(), orders.end(), [&](const auto& o) {
        return o.second == to && got.count(o.first) == 1;
    }));
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportDates, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
