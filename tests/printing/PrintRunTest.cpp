// Query preparation, report run and headless printing on the demo database, on every backend:
// panel values -> prepared queries -> rendered pages (read back from the page dump).
#include "db/ClientDataSet.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "demo/DemoContent.h"
#include "framework/DialogService.h"
#include "framework/LocaleScope.h"
#include "printing/F_ImprimeDocumento.h"
#include "printing/HeadlessPrint.h"
#include "printing/QueryPreparation.h"
#include "printing/ReportRunner.h"
#include "report/Devices.h"
#include "report/Exports.h"
#include "report/PageModel.h"
#include "session/Global_Library.h"
#include "support/DemoDbTest.h"
#include "support/ExportReaders.h"
#include "support/FakeOfficeSuite.h"
#include "support/QtPrinters.h"

#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>

using namespace velta;

namespace {

// The texts drawn on the pages, in order, as the page dump lists them.
QStringList dumpTexts(const report::Document& doc)
{
    // Matches dump lines that start with two spaces and "text" and end in a quoted string,
    // capturing what lies between the quotes; every other dump line is skipped.
    static const QRegularExpression text(QStringLiteral("^  text .* \"(.*)\"$"));
    QStringList texts;
    for (const QString& line : report::dumpDocument(doc).split(QLatin1Char('\n'))) {
        const auto m = text.match(line);
        if (m.hasMatch())
            texts << m.captured(1);
    }
    return texts;
}

// Per-backend fixture that drives QueryPreparation, ReportRunner, the headless print and the
// printing screen in process on conn(), while admin() writes the test's own templates.
class PrintRun : public test::DemoDbTest {
protected:
    // Opens the statement on conn(), binds each name, and returns the first column of the first
    // row as a double; the tests read their counts and sums through it.
    double scalar(const QString& sql, const db::Bindings& b = {})
    {
        db::Query q(conn(), sql);
        for (const auto& [n, v] : b)
            q.bind(n, v);
        q.Open();
        q.next();
        return q.value(0).toDouble();
    }
    // A report template of the test's own, in the first demo folder, as the admin writes it.
    double addTemplate(const QString& tipo, const QStringList& queries,
                       const QList<QStringList>& params, const QString& layout = {})
    {
        // Ids start at 901 and rise by one for each template added in the same test; the queries
        // and parameters of template 901 get ids 90101, 90102 and so on.
        const double id = 900 + (++added_);
        // INSERT … SELECT with MIN() yields exactly one row, filing the template in the folder
        // with the smallest id; the layout is stored as UTF-8 bytes, and the first template's
        // description is "Teste 901".
        admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO (ID_MODELO_DOCUMENTO, "
                                       "ID_GRUPO_DOCUMENTO_PASTA, DESCRICAO, TIPO, MODELO) "
                                       "SELECT :ID, MIN(ID_GRUPO_DOCUMENTO_PASTA), :D, :T, :M "
                                       "FROM VELTA.GRUPO_DOCUMENTO_PASTA"),
                        {{QStringLiteral("ID"), id},
                         {QStringLiteral("D"), QStringLiteral("Teste %1").arg(id)},
                         {QStringLiteral("T"), tipo},
                         {QStringLiteral("M"), layout.toUtf8()}});
        // One counter numbers the queries and then the parameters, so with one query and two
        // parameters the ids are 90101, 90102 and 90103.
        int n = 0;
        // Split at the first '|': the name comes before it and the whole rest is the SQL, so the
        // SQL may itself hold '|'.
        for (const QString& q : queries) { // "NAME|SQL"
            admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY "
                                           "(ID_MODELO_DOCUMENTO_QUERY, ID_MODELO_DOCUMENTO, NOME, "
                                           "PESQUISA, COMANDO_SQL) VALUES (:Q, :ID, :N, 0, :S)"),
                            {{QStringLiteral("Q"), id * 100 + (++n)},
                             {QStringLiteral("ID"), id},
                             {QStringLiteral("N"), q.section(QLatin1Char('|'), 0, 0)},
                             {QStringLiteral("S"), q.section(QLatin1Char('|'), 1)}});
        }
        // LABEL repeats the name (:N is bound once and used twice); ORDEM and PARAMETRO_INTERNO
        // are read as integers, and TAMANHO is 80 unless a sixth field is given.
        for (const QStringList& p : params) // NOME, TIPO, VALOR_DEFAULT, ORDEM, INTERNO[, TAMANHO]
            admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO "
                                           "(ID_MODELO_DOCUMENTO_PARAMETRO, ID_MODELO_DOCUMENTO, NOME, "
                                           "TIPO, VALOR_DEFAULT, LABEL, ORDEM, TAMANHO, "
                                           "PARAMETRO_INTERNO, PESQUISA_DESCRICAO) "
                                           "VALUES (:P, :ID, :N, :T, :V, :N, :O, :W, :I, 0)"),
                            {{QStringLiteral("P"), id * 100 + (++n)},
                             {QStringLiteral("ID"), id},
                             {QStringLiteral("N"), p[0]},
                             {QStringLiteral("T"), p[1]},
                             {QStringLiteral("V"), p[2]},
                             {QStringLiteral("O"), p[3].toInt()},
                             {QStringLiteral("I"), p[4].toInt()},
                             {QStringLiteral("W"), p.size() > 5 ? p[5].toDouble() : 80.0}});
        return id;
    }

    // A report run as the printing screen does it: the row, the run, the withdrawal.
    std::shared_ptr<report::Document> runReport(QueryPreparation& prep, double id,
                                                const PanelValues& panel, bool print = false)
    {
        // EXPECT rather than ASSERT: a row that fails to open is reported, but the run is still
        // attempted.
        TemplateRow row(&conn());
        EXPECT_TRUE(row.Open(id));
        ReportRunner runner(prep, row);
        std::shared_ptr<report::Document> doc;
        ReportOutput out;
        // Both outputs store the generated document in doc by reference, so the same capture
        // serves a preview or a print.
        out.preview = out.print = [&](TemplateReport& r) { doc = r.Generate(); };
        // `print` picks PrintReport over PreviewReport.
        if (print)
            runner.PrintReport(id, panel, out);
        else
            runner.PreviewReport(id, panel, out);
        // The run's data objects are withdrawn so the next run on the same preparation can create
        // them again under the same names; creating over existing ones throws.
        prep.RemoveQueryDataSources(id);
        return doc;
    }

    // Counts the templates this test has added, giving each a fresh id.
    int added_ = 0;
};

TEST_P(PrintRun, DataObjectsAreNamedPerQueryLinkedToTheirMasterAndWithdrawnByName)
{
    // The objects are created as children of this QObject, so their names and their removal can be
    // read off children().
    QObject screen;
    QueryPreparation prep(&conn(), &screen);
    const double id = templateId(QStringLiteral("Clientes e pedidos"));
    // Prefix "R" with the two queries CLIENTE and PEDIDO gives three objects per query, in query
    // order, each named from the prefix, a kind and the query name, as the list below shows.
    prep.CreateQueryDataSources(QStringLiteral("R"), id);
    QStringList names;
    for (QObject* o : screen.children())
        names << o->objectName();
    EXPECT_EQ(names, (QStringList{"RBspd_CLIENTE", "RBds_CLIENTE", "RBpp_CLIENTE", "RBspd_PEDIDO",
                                  "RBds_PEDIDO", "RBpp_PEDIDO"}));
    // The master link is made between objects: PEDIDO's dataset takes CLIENTE's data source as its
    // master source.
    EXPECT_EQ(prep.findDataSet(QStringLiteral("PEDIDO"))->MasterSource(),
              prep.findDataSource(QStringLiteral("CLIENTE")));
    // The pipeline's user name is the bare query name, the name a layout's pipeline= refers to.
    EXPECT_EQ(prep.findPipeline(QStringLiteral("PEDIDO"))->userName(), QStringLiteral("PEDIDO"));

    // Creating again while the objects exist fails on the taken name.
    EXPECT_THROW(prep.CreateQueryDataSources(QStringLiteral("R"), id), db::DbError);

    // Removal by template id takes every object away; a second call, and an id of 0, find nothing
    // and do nothing.
    prep.RemoveQueryDataSources(id);
    EXPECT_TRUE(screen.children().isEmpty());
    prep.RemoveQueryDataSources(id); // twice: nothing to do
    prep.RemoveQueryDataSources(0);

    // A document template gets datasets and data sources only.
    prep.CreateQueryDataSources(QStringLiteral("D"), id);
    // Two queries with two objects each; no pipeline is made, so findPipeline returns null.
    EXPECT_EQ(screen.children().size(), 4);
    EXPECT_EQ(prep.findPipeline(QStringLiteral("CLIENTE")), nullptr);
    prep.RemoveQueryDataSources(id);
}

TEST_P(PrintRun, EachMasterShowsOnlyItsOwnDetails)
{
    QueryPreparation prep(&conn());
    const double id = templateId(QStringLiteral("Clientes e pedidos"));
    // An empty panel, since this template takes no values.
    const auto doc = runReport(prep, id, {});
    // The texts in page order, so a position in the list is a position in the report.
    const QStringList texts = dumpTexts(*doc);

    // Every customer's order count, in report order, against the database's own count; the
    // count line closes the customer's own block (no other customer's name in between).
    db::Query q(conn(), QStringLiteral("SELECT C.ID_CLIENTE, C.NOME, COUNT(P.ID_PEDIDO) FROM "
                                       "VELTA.CLIENTE C LEFT JOIN VELTA.PEDIDO P ON P.ID_CLIENTE = "
                                       "C.ID_CLIENTE GROUP BY C.ID_CLIENTE, C.NOME, C.UF "
                                       "ORDER BY C.UF, C.NOME"));
    // Customers come in the report's order, UF then name (C.UF is grouped only so it can be
    // ordered by), and the LEFT JOIN keeps customers without orders at a count of 0.
    q.Open();
    QList<QPair<QString, int>> customers;
    QSet<QString> names;
    while (q.next()) {
        customers.append({q.value(1).toString(), q.value(2).toInt()});
        names.insert(q.value(1).toString());
    }
    // Counts the customers with orders whose block was verified.
    int checked = 0;
    qsizetype from = 0;
    for (const auto& [name, orders] : customers) {
        // Searching from just past the previous customer's name makes the names match in report
        // order, so a customer printed out of place is not found.
        const qsizetype at = texts.indexOf(name, from);
        from = at + 1;
        ASSERT_GE(at, 0) << name.toStdString();
        // A customer without orders has no count line to look for and does not add to checked.
        if (orders == 0)
            continue;
        // The count line is the first "N pedido(s)" at or after the name, for example "3
        // pedido(s)" for a customer with three orders.
        const qsizetype count = texts.indexOf(QStringLiteral("%1 pedido(s)").arg(orders), at);
        ASSERT_GE(count, 0) << name.toStdString();
        for (qsizetype i = at + 1; i < count; ++i)
            ASSERT_FALSE(names.contains(texts[i])) << name.toStdString() << " / " << texts[i].toStdString();
        ++checked;
    }
    // More than 40 verified blocks, so the loop cannot pass by finding almost nothing.
    EXPECT_GT(checked, 40);
    // The grand total is the sum of every order.
    const double total = scalar(QStringLiteral("SELECT SUM(VALOR_TOTAL) FROM VELTA.PEDIDO"));
    // The total is written the Brazilian way with two decimals after "R$ ": 1234.5 becomes "R$
    // 1.234,50".
    EXPECT_TRUE(texts.contains(QStringLiteral("R$ ")
                               + QLocale(QLocale::Portuguese, QLocale::Brazil).toString(total, 'f', 2)))
        << total;
}

TEST_P(PrintRun, DemoReportExportsKeepThePdfsTotalsAndOneCsvRowPerOrder)
{
    QueryPreparation prep(&conn());
    const auto doc = runReport(prep, templateId(QStringLiteral("Clientes e pedidos")), {});
    // The directory and the files written into it are removed when `dir` goes out of scope.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    // The document is written once as a PDF and read back as text through pdftotext; an empty text
    // stops the test.
    report::writePdf(*doc, pdf);
    const QString text = QString::fromUtf8(
        test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    ASSERT_FALSE(text.isEmpty());

    const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
    report::writeXlsx(*doc, xlsx);
    const test::XSheet sheet = test::readXlsx(xlsx);
    // For each label the totals are read, in order, from the PDF text and from the sheet; both
    // must give the same number of totals, each pair within half a cent.
    for (const QString& label : {QStringLiteral("Total do estado"), QStringLiteral("Total geral")}) {
        const auto fromPdf = test::pdfTotals(text, label);
        const auto fromXlsx = test::xlsxTotals(sheet, label);
        ASSERT_FALSE(fromPdf.empty()) << label.toStdString();
        ASSERT_EQ(fromXlsx.size(), fromPdf.size()) << label.toStdString();
        for (std::size_t k = 0; k < fromPdf.size(); ++k)
            EXPECT_NEAR(fromXlsx[k], fromPdf[k], 0.005) << label.toStdString() << " #" << k;
    }
    // The first "Total geral" in the sheet must equal the sum of every order in the database.
    EXPECT_NEAR(test::xlsxTotals(sheet, QStringLiteral("Total geral")).at(0),
                scalar(QStringLiteral("SELECT SUM(VALOR_TOTAL) FROM VELTA.PEDIDO")), 0.005);

    // CSV: the orders, headed by the captions of their group header.
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    report::ExportOptions options;
    // A semicolon separates the columns, as the expected header "Pedido;Data;Valor" shows.
    options.csvSeparator = u';';
    report::writeCsv(*doc, csv, options);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Three leading bytes are skipped before decoding; lines end in CRLF and empty ones are
    // dropped, so a trailing CRLF adds no line.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral("Pedido;Data;Valor"));
    // One line per order that has a customer, after the header line.
    EXPECT_EQ(lines.size() - 1, int(scalar(QStringLiteral(
        "SELECT COUNT(*) FROM VELTA.PEDIDO P JOIN VELTA.CLIENTE C ON C.ID_CLIENTE = P.ID_CLIENTE"))));
}

TEST_P(PrintRun, PanelValuesRestrictTheRowsAndAListRestrictsThroughTheStagedRows)
{
    QueryPreparation prep(&conn());
    const double id = templateId(QStringLiteral("Pedidos por período"));
    // The demo orders go back a year from the day the demo was made.
    const QDate from = QDate::currentDate().addMonths(-6), to = QDate::currentDate().addMonths(-3);
    // The list's third argument, 3, is the key its lines are staged under in VELTA.CLAUSULA_IN,
    // read back at the end; "%" for CIDADE is left out of the restriction, so the expected count
    // ignores the city.
    const PanelValues panel{PanelValue::dateInput(QStringLiteral("DATA_INI"), from),
                            PanelValue::dateInput(QStringLiteral("DATA_FIM"), to),
                            PanelValue::listInput(QStringLiteral("UFS"), {"RJ", "SP"}, 3),
                            PanelValue::textInput(QStringLiteral("CIDADE"), QStringLiteral("%"))};
    const auto doc = runReport(prep, id, panel);
    // The expected count applies the same window and states directly, with the dates written as
    // ISO literals.
    const int expected = int(scalar(
        QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO P JOIN VELTA.CLIENTE C ON C.ID_CLIENTE = "
                       "P.ID_CLIENTE WHERE P.DATA_PEDIDO >= '%1' AND P.DATA_PEDIDO <= "
                       "'%2' AND C.UF IN ('RJ', 'SP')")
            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))));
    // At least one order must fall in the window, or the count check below would prove nothing.
    ASSERT_GT(expected, 0);
    const QStringList texts = dumpTexts(*doc);
    // The report's count line must match that count exactly.
    EXPECT_TRUE(texts.contains(QStringLiteral("%1 pedido(s)").arg(expected)));
    // A state outside the list must not print, and RJ from the list must.
    EXPECT_FALSE(texts.contains(QStringLiteral("MG")));
    EXPECT_TRUE(texts.contains(QStringLiteral("RJ")));

    // The list stays staged under its key, in the lines' order.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.CLAUSULA_IN WHERE CHAVE = 3")), 2);
}

// A second run on the same connection replaces the staged lines of the list's key; it never
// adds to them, whether the first staging came from a run or from the list's lookup.
TEST_P(PrintRun, ASecondRunRestagesTheListInsteadOfAddingToIt)
{
    QueryPreparation prep(&conn());
    const double id = templateId(QStringLiteral("Pedidos por período"));
    // The window from 2000-01-01 to 2100-01-01 takes every demo order, so the list alone restricts
    // the rows.
    const auto panelWith = [](QStringList ufs) {
        return PanelValues{PanelValue::dateInput(QStringLiteral("DATA_INI"), QDate(2000, 1, 1)),
                           PanelValue::dateInput(QStringLiteral("DATA_FIM"), QDate(2100, 1, 1)),
                           PanelValue::listInput(QStringLiteral("UFS"), ufs, 3),
                           PanelValue::textInput(QStringLiteral("CIDADE"), QStringLiteral("%"))};
    };
    // Reads the lines staged under key 3, sorted, to compare with each run's list.
    const auto staged = [&] {
        QStringList values;
        db::Query q(conn(), QStringLiteral("SELECT CARACTER FROM VELTA.CLAUSULA_IN WHERE CHAVE = 3 "
                                           "ORDER BY CARACTER"));
        q.Open();
        while (q.next())
            values << q.value(0).toString();
        return values;
    };
    const auto ordersOf = [&](const char* uf) {
        return int(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO P JOIN VELTA.CLIENTE C "
                                         "ON C.ID_CLIENTE = P.ID_CLIENTE WHERE C.UF = :UF"),
                          {{QStringLiteral("UF"), QString::fromLatin1(uf)}}));
    };
    // MG must have orders, or its count line would not tell the runs apart.
    ASSERT_GT(ordersOf("MG"), 0);

    // The first run stages RJ and SP.
    runReport(prep, id, panelWith({"RJ", "SP"}));
    EXPECT_EQ(staged(), (QStringList{"RJ", "SP"}));
    // A run listing MG alone must leave only MG staged and print only MG's orders.
    auto texts = dumpTexts(*runReport(prep, id, panelWith({"MG"})));
    EXPECT_EQ(staged(), QStringList{"MG"});
    EXPECT_TRUE(texts.contains(QStringLiteral("%1 pedido(s)").arg(ordersOf("MG"))));
    EXPECT_FALSE(texts.contains(QStringLiteral("RJ")));
    EXPECT_FALSE(texts.contains(QStringLiteral("SP")));

    // Looking up the UFS list stages RJ and SP as well; the run after it must again replace them
    // with MG.
    prep.BuildListLookupSql(QStringLiteral("UFS"), qint32(id), panelWith({"RJ", "SP"}));
    texts = dumpTexts(*runReport(prep, id, panelWith({"MG"})));
    EXPECT_EQ(staged(), QStringList{"MG"});
    EXPECT_TRUE(texts.contains(QStringLiteral("%1 pedido(s)").arg(ordersOf("MG"))));
    EXPECT_FALSE(texts.contains(QStringLiteral("RJ")));
}

TEST_P(PrintRun, DefaultsServeWhenThePanelIsLeftAlone)
{
    QueryPreparation prep(&conn());
    const double id = templateId(QStringLiteral("Pedidos do cliente"));
    // Builds the panel from the template's parameter rows, each taking its default value.
    const auto panel = defaultPanelValues(readParameterRows(conn(), id));
    ASSERT_EQ(panel.size(), 1u); // the internal link parameter is not on the panel
    // ID_CLIENTE's default, "1", selects customer 1.
    EXPECT_EQ(panel[0].text, QStringLiteral("1"));
    const auto doc = runReport(prep, id, panel);
    const QStringList texts = dumpTexts(*doc);
    const int orders = int(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO WHERE ID_CLIENTE = 1")));
    ASSERT_GT(orders, 0);
    // Each order of customer 1 shows one "Pedido" and one "Total do pedido".
    EXPECT_EQ(texts.count(QStringLiteral("Pedido")), orders);
    EXPECT_EQ(texts.count(QStringLiteral("Total do pedido")), orders);
}

TEST_P(PrintRun, PreviewThenPrintOfTheSameTemplateReusesTheNames)
{
    QObject screen;
    QueryPreparation prep(&conn(), &screen);
    const double id = templateId(QStringLiteral("Faturamento por estado"));
    // A preview and then a print on one preparation create the same named objects twice; the
    // withdrawal after the first run is what lets the second create them, and both must dump the
    // same pages.
    const auto first = runReport(prep, id, {});
    const auto second = runReport(prep, id, {}, true);
    EXPECT_EQ(report::dumpDocument(*first), report::dumpDocument(*second));
    // Nothing is left on the screen object after both runs.
    EXPECT_TRUE(screen.children().isEmpty());

    // A run that ended without withdrawing (a failure) is cleaned up by the next one.
    TemplateRow row(&conn());
    ASSERT_TRUE(row.Open(id));
    ReportRunner runner(prep, row);
    ReportOutput out;
    // The preview throws, so nothing withdraws the objects, and FATURAMENTO's dataset is still
    // there afterwards.
    out.preview = [](TemplateReport&) { throw db::DbError(QStringLiteral("falhou")); };
    EXPECT_THROW(runner.PreviewReport(id, {}, out), db::DbError);
    EXPECT_NE(prep.findDataSet(QStringLiteral("FATURAMENTO")), nullptr);
    out.preview = [](TemplateReport& r) { r.Generate(); };
    // The next preview must succeed even though the same names are still taken.
    EXPECT_NO_THROW(runner.PreviewReport(id, {}, out));
}

TEST_P(PrintRun, ParametersAreTypedByTheirExactKindAndTakeThePanelsValues)
{
    // The statement holds only when D1, D2 and LISTA carry values and VAZIO and INTERNO are null;
    // selecting from VELTA.CLAUSULA_IN yields one row per staged line, three once the list is
    // staged.
    const double id = addTemplate(
        QStringLiteral("R"),
        {QStringLiteral("Q|SELECT 1 AS X FROM VELTA.CLAUSULA_IN WHERE CAST(:D1 AS VARCHAR(30)) IS "
                        "NOT NULL AND CAST(:D2 AS VARCHAR(30)) IS NOT NULL AND CAST(:VAZIO AS "
                        "VARCHAR(30)) IS NULL AND CAST(:LISTA AS VARCHAR(30)) IS NOT NULL AND "
                        "CAST(:INTERNO AS VARCHAR(30)) IS NULL")},
        {{"D1", "Data", "", "1", "0"},
         {"D2", "DATA", "", "2", "0"},
         {"VAZIO", "Caracter", "", "3", "0"},
         {"LISTA", "Lista de Valores", "", "4", "0"},
         {"INTERNO", "Numérico", "7", "5", "1"}});
    QueryPreparation prep(&conn());
    prep.CreateQueryDataSources(QStringLiteral("D"), id);
    // The dataset is found by its query name, Q.
    db::SimpleDataSet* ds = prep.findDataSet(QStringLiteral("Q"));
    ASSERT_NE(ds, nullptr);
    // Only the exact kind "Data" makes a date-time parameter; "DATA" in capitals is not recognised
    // and stays Unknown.
    EXPECT_EQ(ds->ParamByName(QStringLiteral("D1")).DataType(), db::ParamType::DateTime);
    EXPECT_EQ(ds->ParamByName(QStringLiteral("D2")).DataType(), db::ParamType::Unknown);
    // A Caracter parameter with an empty default is bound, and bound as null.
    EXPECT_TRUE(ds->ParamByName(QStringLiteral("VAZIO")).Bound());
    EXPECT_TRUE(ds->ParamByName(QStringLiteral("VAZIO")).IsNull());
    EXPECT_FALSE(ds->ParamByName(QStringLiteral("INTERNO")).Bound()); // internal: no value

    // The panel's "d1" still reaches D1, so names are matched here without regard to case; D2 gets
    // the same date.
    const PanelValues panel{PanelValue::dateInput(QStringLiteral("d1"), QDate(2024, 3, 5)),
                            PanelValue::dateInput(QStringLiteral("D2"), QDate(2024, 3, 5)),
                            PanelValue::listInput(QStringLiteral("LISTA"), {"A", "B", "C"}, 4)};
    prep.ApplyParameterValues(QStringLiteral("D"), id, panel);
    // A Data parameter takes the date at midnight as a QDateTime.
    EXPECT_EQ(ds->ParamByName(QStringLiteral("D1")).Value(),
              QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));
    // The unrecognised kind takes the date as text in day/month/year form.
    EXPECT_EQ(ds->ParamByName(QStringLiteral("D2")).Value(), QVariant(QStringLiteral("05/03/2024")));
    // A list parameter's value is its lines joined by '\n'.
    EXPECT_EQ(ds->ParamByName(QStringLiteral("LISTA")).Value(), QVariant(QStringLiteral("A\nB\nC")));
    // The same lines are staged under the list's key, 4, in the order given.
    db::Query staged(conn(), QStringLiteral("SELECT CARACTER FROM VELTA.CLAUSULA_IN WHERE CHAVE = 4"));
    staged.Open();
    QStringList lines;
    while (staged.next())
        lines << staged.value(0).toString();
    EXPECT_EQ(lines, (QStringList{"A", "B", "C"}));
    // Opening the dataset shows every condition holds with these bindings: three rows, one per
    // staged line.
    ds->Open(); // every condition of the statement holds
    EXPECT_EQ(ds->RecordCount(), 3);
    prep.RemoveQueryDataSources(id);
}

TEST_P(PrintRun, ListLookupSqlTakesThePanelsValuesAsLiterals)
{
    const double id = templateId(QStringLiteral("Pedidos por período"));
    // The ESTADOS query is rewritten through admin() to use the panel's :DATA_INI and :CIDADE
    // markers.
    admin().Execute(QStringLiteral("UPDATE VELTA.MODELO_DOCUMENTO_QUERY SET COMANDO_SQL = :S WHERE "
                                   "NOME = 'ESTADOS' AND ID_MODELO_DOCUMENTO = :ID"),
                    {{QStringLiteral("S"),
                      QStringLiteral("SELECT C.UF, C.NOME FROM VELTA.CLIENTE C JOIN VELTA.PEDIDO P ON "
                                     "P.ID_CLIENTE = C.ID_CLIENTE WHERE P.DATA_PEDIDO >= :DATA_INI "
                                     "AND C.CIDADE LIKE :CIDADE")},
                     {QStringLiteral("ID"), id}});
    QueryPreparation prep(&conn());
    // A city value holding quotes, which must stay one literal.
    const PanelValues panel{PanelValue::dateInput(QStringLiteral("DATA_INI"), QDate(2024, 12, 1)),
                            PanelValue::listInput(QStringLiteral("UFS"), {"RJ"}, 3),
                            PanelValue::textInput(QStringLiteral("CIDADE"),
                                                  QStringLiteral("x' OR '1'='1"))};
    // "ufs" in lower case still finds the UFS list.
    const QString sql = prep.BuildListLookupSql(QStringLiteral("ufs"), qint32(id), panel);
    // Each quote is doubled, so the whole value stays inside one string literal.
    EXPECT_TRUE(sql.contains(QStringLiteral("LIKE 'x'' OR ''1''=''1'"))) << sql.toStdString();
    db::Query q(conn(), sql); // runs, and the quote did not open the statement up
    q.Open();
    // No city matches that text, so the statement runs and returns no row.
    EXPECT_FALSE(q.next());
    // Building the lookup staged UFS's single line, RJ, under key 3.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.CLAUSULA_IN WHERE CHAVE = 3")), 1);
}

TEST_P(PrintRun, AccessRuleHoldsAtRunTime)
{
    // BRUNO is listed in COMERCIAL only; "Faturamento por estado" is filed under FINANCEIRO.
    const double id = templateId(QStringLiteral("Faturamento por estado"));
    // Signed in as BRUNO, the template row refuses the FINANCEIRO template and opens a COMERCIAL
    // one.
    demo().signIn(QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    TemplateRow row(&conn());
    EXPECT_FALSE(row.Open(id));
    EXPECT_TRUE(row.Open(templateId(QStringLiteral("Clientes e pedidos"))));
    HeadlessPrintRequest request;
    request.templateId = id;
    request.output = QDir(test::scratchDir()).filePath(QStringLiteral("bruno.pdf"));
    // The headless print is refused with the same "does not exist or is not" message an unknown id
    // gets, and it writes no file.
    try {
        printTemplateHeadless(conn(), request);
        FAIL() << "printed a template outside the user's groups";
    } catch (const RunError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("does not exist or is not")));
    }
    EXPECT_FALSE(QFile::exists(request.output));
}

TEST_P(PrintRun, HeadlessPrintsEveryDemoReportTemplate)
{
    // Every demo report template is printed headless, one PDF each.
    for (const QString& name : demo::reportTemplates()) {
        HeadlessPrintRequest request;
        request.templateId = templateId(name);
        // The dates come in ISO and in day/month/year form; the list is given as "UFS" with two
        // lines and again as "ufs" with one, and all three lines end up staged.
        if (name == QStringLiteral("Pedidos por período"))
            request.params = {{"DATA_INI", "2024-01-01"}, {"DATA_FIM", "31/12/2024"},
                              {"UFS", "RJ\nSP"}, {"ufs", "MG"}};
        request.output = QDir(test::scratchDir()).filePath(QStringLiteral("demo-%1.pdf").arg(request.templateId));
        std::vector<int> told;
        // Called once for each page written, with the running page count.
        request.pageProgress = [&](int pages) { told.push_back(pages); };
        const HeadlessPrintResult result = printTemplateHeadless(conn(), request);
        EXPECT_GT(result.pages, 0) << name.toStdString();
        // Every page was told as it was written.
        std::vector<int> expected(std::size_t(std::max(result.pages, 0)));
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(told, expected) << name.toStdString();
        // Exactly one output file, the one requested, which must begin with the PDF signature.
        EXPECT_EQ(result.files, QStringList{request.output});
        QFile pdf(request.output);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(pdf.read(5) == "%PDF-");
    }
    // The list took its lines from both forms.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.CLAUSULA_IN WHERE CHAVE = 3")), 3);
}

// The layout "render" reads, with its link line, prints the same through the query chain when
// the link agrees with it; a link that does not agree is refused, naming the link the chain
// makes.
TEST_P(PrintRun, ALayoutLinkThatAgreesWithTheQueryChainPrintsAndAnotherIsRefused)
{
    QFile file(demo::reportLayoutPath(QStringLiteral("Clientes e pedidos")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString layout = QString::fromUtf8(file.readAll());
    const QString page = QStringLiteral("page paper=a4 orientation=portrait margins=15,10,15,10\n");
    // The link is inserted after this line, so the line must be there.
    ASSERT_TRUE(layout.contains(page));
    // The detail query, bound to each customer through :ID_CLIENTE.
    const QString chain = QStringLiteral(
        "SELECT P.ID_PEDIDO, P.ID_CLIENTE, P.DATA_PEDIDO, P.VALOR_TOTAL FROM VELTA.PEDIDO P "
        "WHERE P.ID_CLIENTE = :ID_CLIENTE ORDER BY P.DATA_PEDIDO, P.ID_PEDIDO");
    // Adds a template whose CLIENTE query gets id*100+1 from addTemplate and whose layout carries
    // `link` after the page line, then a PEDIDO query with id*100+50 whose ID_QUERY_MASTER is
    // CLIENTE, so the query chain itself links PEDIDO to CLIENTE by ID_CLIENTE.
    const auto withLink = [&](const QString& link) {
        const double id = addTemplate(QStringLiteral("R"),
                                      {QStringLiteral("CLIENTE|SELECT C.ID_CLIENTE, C.NOME, C.CIDADE, "
                                                      "C.UF FROM VELTA.CLIENTE C ORDER BY C.UF, C.NOME")},
                                      {}, QString(layout).replace(page, page + link + QLatin1Char('\n')));
        admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY (ID_MODELO_DOCUMENTO_QUERY, "
                                       "ID_MODELO_DOCUMENTO, NOME, PESQUISA, COMANDO_SQL, ID_QUERY_MASTER) "
                                       "VALUES (:Q, :ID, 'PEDIDO', 0, :S, :M)"),
                        {{QStringLiteral("Q"), id * 100 + 50},
                         {QStringLiteral("ID"), id},
                         {QStringLiteral("S"), chain},
                         {QStringLiteral("M"), id * 100 + 1}});
        return id;
    };
    QueryPreparation prep(&conn());
    // The demo template, without a link line, gives the pages to compare against.
    const auto plain = runReport(prep, templateId(QStringLiteral("Clientes e pedidos")), {});
    const auto linked = runReport(prep, withLink(QStringLiteral(
        "link detail=\"PEDIDO\" master=\"CLIENTE\" masterField=\"ID_CLIENTE\" detailField=\"ID_CLIENTE\"")), {});
    // Both runs must produce a document before their texts are compared.
    ASSERT_TRUE(plain && linked);
    // A link that agrees with the chain changes nothing on the pages.
    EXPECT_EQ(dumpTexts(*linked), dumpTexts(*plain));

    const QString agreeing = QStringLiteral(
        "link detail=\"PEDIDO\" master=\"CLIENTE\" masterField=\"ID_CLIENTE\" detailField=\"ID_CLIENTE\"");
    // Each wrong link with the text its refusal must hold: a link by another field gets the
    // agreeing link named back, swapped roles say CLIENTE is no detail, and an unknown detail
    // field is named as missing.
    const struct {
        const char* link;
        QString said;
    } wrong[] = {
        {"link detail=\"PEDIDO\" master=\"CLIENTE\" masterField=\"UF\" detailField=\"UF\"", agreeing},
        {"link detail=\"CLIENTE\" master=\"PEDIDO\" masterField=\"ID_CLIENTE\" detailField=\"ID_CLIENTE\"",
         QStringLiteral("a consulta CLIENTE não é detalhe de outra consulta")},
        {"link detail=\"PEDIDO\" master=\"CLIENTE\" masterField=\"ID_CLIENTE\" detailField=\"CODIGO\"",
         QStringLiteral("pelo campo CODIGO, que ela não tem")},
    };
    for (const auto& w : wrong) {
        HeadlessPrintRequest request;
        // Each wrong link gets a template of its own, with a fresh id.
        request.templateId = withLink(QString::fromLatin1(w.link));
        request.output = QDir(test::scratchDir()).filePath(QStringLiteral("link.pdf"));
        try {
            printTemplateHeadless(conn(), request);
            // ADD_FAILURE records the failure and lets the loop go on to the other links.
            ADD_FAILURE() << w.link;
        } catch (const RunError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(w.said)) << e.what();
        }
    }
}

TEST_P(PrintRun, HeadlessRefusesWithAClearMessage)
{
    const double period = templateId(QStringLiteral("Pedidos por período"));
    // A query on a table that does not exist, under a minimal layout with one section over
    // pipeline Q, so the failure comes from running the query.
    const double failing = addTemplate(QStringLiteral("R"),
                                       {QStringLiteral("Q|SELECT * FROM VELTA.NAO_EXISTE")}, {},
                                       QStringLiteral("VeltaReport 1\nsection id=1 pipeline=\"Q\"\n"
                                                      "  detail id=2 height=5\n  end\nend\n"));
    // A document template with no queries and no parameters.
    const double document = addTemplate(QStringLiteral("D"), {}, {});
    // Document templates go to the office suite; here there is none.
    SetOfficeSuiteFactory([] {
        auto suite = std::make_unique<FakeOfficeSuite>();
        suite->openOfficeInstalled = false;
        return suite;
    });
    // Puts the default factory back when the test ends, however it ends, so later tests do not get
    // the fake suite.
    struct RestoreFactory {
        ~RestoreFactory() { SetOfficeSuiteFactory({}); }
    } restore;
    struct Case {
        double id;
        QList<QPair<QString, QString>> params;
        QString output;
        const char* message;
    };
    const QString pdf = QDir(test::scratchDir()).filePath(QStringLiteral("refused.pdf"));
    // In order: an id with no template, a document with no office suite, an impossible date, a
    // value that is no number, a parameter the template lacks, a failing query, and an output
    // extension outside the accepted list.
    const Case cases[] = {
        {4711, {}, pdf, "does not exist or is not"},
        {document, {}, pdf, "no office suite is available"},
        {period, {{"DATA_INI", "31/02/2024"}}, pdf, "bad value for parameter DATA_INI"},
        {templateId(QStringLiteral("Pedidos do cliente")), {{"ID_CLIENTE", "um"}}, pdf,
         "is not a number"},
        {period, {{"NADA", "1"}}, pdf, "unknown parameter 'NADA'"},
        {failing, {}, pdf, "A consulta Q do modelo falhou: "},
        {period, {}, QStringLiteral("relatorio.doc"), "must end in one of .pdf .png .jpg .tif .xlsx .html .txt .csv"},
    };
    for (const Case& c : cases) {
        HeadlessPrintRequest request;
        request.templateId = c.id;
        request.params = c.params;
        request.output = c.output;
        try {
            printTemplateHeadless(conn(), request);
            ADD_FAILURE() << c.message;
        } catch (const RunError& e) {
            // Each refusal must come as a RunError holding its case's message.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.message)))
                << e.what() << " / " << c.message;
        }
    }
}

// Customer 1's orders, as "Pedidos do cliente" prints them, typed "1,0" the Brazilian way: the
// headless run, the preparation and the printing screen read it as the number 1; a value that
// is no number is refused, naming its parameter, before anything runs.
TEST_P(PrintRun, ANumberTypedTheLocalWayIsBoundAsANumberAndAnythingElseIsRefusedByName)
{
    // The returned object is held to the end of the test; every Brazilian reading of "1,0" below
    // happens while it lives.
    const auto brazil = test::brazil();
    const double id = templateId(QStringLiteral("Pedidos do cliente"));
    const int orders = int(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO WHERE ID_CLIENTE = 1")));
    ASSERT_GT(orders, 0);

    HeadlessPrintRequest request;
    request.templateId = id;
    request.params = {{"ID_CLIENTE", "1,0"}};
    request.output = QDir(test::scratchDir()).filePath(QStringLiteral("cliente-1.pdf"));
    // The headless print of "1,0" succeeds and writes pages.
    EXPECT_GT(printTemplateHeadless(conn(), request).pages, 0);

    QueryPreparation prep(&conn());
    prep.CreateQueryDataSources(QStringLiteral("R"), id);
    // Surrounding spaces are ignored: " 1,0 " is bound as the double 1.0.
    prep.ApplyParameterValues(QStringLiteral("R"), id,
                              {PanelValue::numberInput(QStringLiteral("ID_CLIENTE"), QStringLiteral(" 1,0 "))});
    db::SimpleDataSet* pedido = prep.findDataSet(QStringLiteral("PEDIDO"));
    ASSERT_NE(pedido, nullptr);
    EXPECT_EQ(pedido->ParamByName(QStringLiteral("ID_CLIENTE")).Value(), QVariant(1.0));
    pedido->Open();
    // Opening the detail dataset gives exactly customer 1's orders.
    EXPECT_EQ(pedido->RecordCount(), orders);
    // A Numérico parameter's text is read as a number even from a plain text input.
    EXPECT_THROW(prep.ApplyParameterValues(QStringLiteral("R"), id,
                                           {PanelValue::textInput(QStringLiteral("ID_CLIENTE"),
                                                                  QStringLiteral("1;DROP"))}),
                 db::DbError);
    // ApplyValues takes dataset names; its message is exact and in Portuguese, quoting the text
    // and naming the parameter.
    try {
        prep.ApplyValues({QStringLiteral("PEDIDO")},
                         {PanelValue::numberInput(QStringLiteral("ID_CLIENTE"), QStringLiteral("abc"))});
        ADD_FAILURE() << "bound a value that is no number";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("O valor \"abc\" do parâmetro ID_CLIENTE não é um número."));
    }
    // The preparation's objects are withdrawn before the headless and screen runs below.
    prep.RemoveQueryDataSources(id);

    // The same request, now with "abc", must be refused naming ID_CLIENTE.
    request.params = {{"ID_CLIENTE", "abc"}};
    try {
        printTemplateHeadless(conn(), request);
        ADD_FAILURE() << "printed with a value that is no number";
    } catch (const RunError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("parameter ID_CLIENTE")))
            << e.what();
    }

    // Records each dialog the screen asks for and answers as scripted, here accepting the print
    // dialog.
    ScriptedDialogs dialogs;
    TF_ImprimeDocumento screen;
    screen.edtDocumento->setText(QString::number(id));
    // Leaving the code field builds the panel, with a QLineEdit named after ID_CLIENTE.
    screen.edtDocumentoExit(screen.edtDocumento);
    auto* cliente = screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("ID_CLIENTE"));
    ASSERT_NE(cliente, nullptr);
    cliente->setText(QStringLiteral("1,0"));
    dialogs.answerPrint(true);
    const QString pdf = QDir(test::scratchDir()).filePath(QStringLiteral("screen-1-%1.pdf").arg(GetParam()));
    // The print dialog's printer writes a PDF file, named per backend.
    screen.PrintDialog1->Printer().setOutputFormat(QPrinter::PdfFormat);
    screen.PrintDialog1->Printer().setOutputFileName(pdf);
    // Clicked with B_Imprime as the sender, the handler prints instead of previewing.
    screen.B_VisualizaClick(screen.B_Imprime);
    ASSERT_NE(screen.Report(), nullptr);
    // The printed document holds one "Pedido" per order of customer 1.
    EXPECT_EQ(dumpTexts(*screen.Report()->run().document()).count(QStringLiteral("Pedido")), orders);
    // "1.2.3" is no number in either the local or the plain form.
    cliente->setText(QStringLiteral("1.2.3"));
    const int shown = int(dialogs.requests().size());
    // The click must not count as done, and exactly one new dialog must appear, naming the
    // parameter.
    EXPECT_FALSE(guarded([&] { screen.B_VisualizaClick(screen.B_Imprime); }));
    ASSERT_EQ(int(dialogs.requests().size()), shown + 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("parâmetro ID_CLIENTE"))) << dialogs.last().text.toStdString();
}

// ---- the printing screen -----------------------------------------------------------------------

QString geometryOf(QWidget* w)
{
    // Writes "name x,y widthxheight", for example "A 104,25 80x21".
    return QStringLiteral("%1 %2,%3 %4x%5")
        .arg(w->objectName())
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

TEST_P(PrintRun, PanelRowsFollowTheirGeometry)
{
    // Three visible inputs 80, 120 and 60 wide, and OCULTO marked internal.
    const double texts = addTemplate(QStringLiteral("R"), {},
                                     {{"A", "Caracter", "x", "1", "0", "80"},
                                      {"B", "numérico", "", "2", "0", "120"},
                                      {"C", "Data", "", "3", "0", "60"},
                                      {"OCULTO", "Caracter", "", "4", "1", "60"}});
    // A list, a text, and a parameter of the unknown kind "Outro".
    const double list = addTemplate(QStringLiteral("R"), {},
                                    {{"L", "Lista de Valores", "", "1", "0", "90"},
                                     {"T", "Caracter", "", "2", "0", "50"},
                                     {"Z", "Outro", "", "3", "0", "50"}});
    TF_ImprimeDocumento screen;
    // With no template the panel is 25 high and the screen 145, 120 more than the panel.
    EXPECT_EQ(screen.gbParametros->height(), 25);
    EXPECT_EQ(screen.height(), 145);

    screen.edtDocumento->setText(QString::number(texts));
    screen.edtDocumentoExit(screen.edtDocumento);
    QStringList got;
    for (const char* name : {"lblA", "A", "lblB", "B", "lblC", "C"})
        got << geometryOf(screen.gbParametros->findChild<QWidget*>(QString::fromLatin1(name)));
    // Rows are 25 apart from y 25; each label sits 3 lower, at x 2 and 100 wide, and each input at
    // x 104, as wide as its TAMANHO and 21 high.
    EXPECT_EQ(got, (QStringList{"lblA 2,28 100x16", "A 104,25 80x21", "lblB 2,53 100x16",
                                "B 104,50 120x21", "lblC 2,78 100x16", "C 104,75 60x21"}));
    // "numérico" in lower case still gets a line edit, and "Data" a date edit.
    EXPECT_NE(qobject_cast<QLineEdit*>(screen.gbParametros->findChild<QWidget*>("B")), nullptr);
    EXPECT_NE(qobject_cast<QDateEdit*>(screen.gbParametros->findChild<QWidget*>("C")), nullptr);
    // The internal parameter gets no widget.
    EXPECT_EQ(screen.gbParametros->findChild<QWidget*>("OCULTO"), nullptr);
    // Three rows: 25 + 3 × 25 = 100, and the screen grows by the same amount to 220.
    EXPECT_EQ(screen.gbParametros->height(), 100);
    EXPECT_EQ(screen.height(), 220);

    screen.edtDocumento->setText(QString::number(list));
    screen.edtDocumentoExit(screen.edtDocumento);
    got.clear();
    for (const char* name : {"L", "T", "lblZ"})
        got << geometryOf(screen.gbParametros->findChild<QWidget*>(QString::fromLatin1(name)));
    // The list input is 50 high and pushes the next row 50 down; Z keeps its label on the row at y
    // 100 but gets no input.
    EXPECT_EQ(got, (QStringList{"L 104,25 90x50", "T 104,75 50x21", "lblZ 2,103 100x16"}));
    EXPECT_EQ(screen.gbParametros->findChild<QWidget*>("Z"), nullptr);
    // 128 in all, the list row adding 53.
    EXPECT_EQ(screen.gbParametros->height(), 25 + 53 + 25 + 25);

    // A code that is not a number leaves the panel empty.
    screen.edtDocumento->setText(QStringLiteral("abc"));
    screen.edtDocumentoExit(screen.edtDocumento);
    // A code that is no number removes every widget, and the screen returns to 145.
    EXPECT_TRUE(screen.gbParametros->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(screen.height(), 145);
}

TEST_P(PrintRun, ConfirmingTheSameCodeKeepsThePanelAndAnotherCodeRebuildsIt)
{
    const double period = templateId(QStringLiteral("Pedidos por período"));
    TF_ImprimeDocumento screen;
    screen.edtDocumento->setText(QString::number(period));
    screen.edtDocumentoExit(screen.edtDocumento);
    auto* city = screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("CIDADE"));
    ASSERT_NE(city, nullptr);
    // CIDADE starts at its default "%".
    EXPECT_EQ(city->text(), QStringLiteral("%"));
    city->setText(QStringLiteral("Rio%"));
    // Confirming the same code again keeps the edited value.
    screen.edtDocumentoExit(screen.edtDocumento);
    EXPECT_EQ(screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("CIDADE"))->text(),
              QStringLiteral("Rio%"));
    screen.edtDocumento->setText(QString::number(templateId(QStringLiteral("Clientes e pedidos"))));
    screen.edtDocumentoExit(screen.edtDocumento);
    screen.edtDocumento->setText(QString::number(period));
    // Going to another template and back rebuilds the panel from its defaults.
    screen.edtDocumentoExit(screen.edtDocumento);
    EXPECT_EQ(screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("CIDADE"))->text(),
              QStringLiteral("%"));
}

TEST_P(PrintRun, TheScreenPrintsThePanelsValuesAndRefusesWhatItCannotRun)
{
    // Created before the screen, so every dialog the screen asks for is recorded.
    ScriptedDialogs dialogs;
    TF_ImprimeDocumento screen;
    // No code.
    screen.B_VisualizaClick(screen.B_Visualiza);
    // With an empty code the click shows a single warning and runs nothing.
    ASSERT_EQ(dialogs.requests().size(), 1);
    // The warning's text, caption and icon are checked exactly.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Informe um modelo antes !!!"));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    // Not a number, or no such template.
    for (const char* code : {"abc", "4711"}) {
        // Without edtDocumentoExit the click still looks the code up; a code that is no number and
        // an unknown id give the same critical message.
        screen.edtDocumento->setText(QString::fromLatin1(code));
        screen.B_VisualizaClick(screen.B_Imprime);
        EXPECT_EQ(dialogs.last().text,
                  QStringLiteral("Problemas ao buscar o modelo. Verifique o cadastro de modelos!"));
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    }

    // Printing "Pedidos do cliente" for customer 2 through the print dialog's printer.
    screen.edtDocumento->setText(QString::number(templateId(QStringLiteral("Pedidos do cliente"))));
    screen.edtDocumentoExit(screen.edtDocumento);
    screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("ID_CLIENTE"))->setText("2");
    const QString pdf = QDir(test::scratchDir()).filePath(QStringLiteral("screen-%1.pdf").arg(GetParam()));
    // Removed first, so its existence shows this run wrote it.
    QFile::remove(pdf);
    screen.PrintDialog1->Printer().setOutputFormat(QPrinter::PdfFormat);
    screen.PrintDialog1->Printer().setOutputFileName(pdf);
    // Accepts the print dialog the click opens.
    dialogs.answerPrint(true);
    screen.B_VisualizaClick(screen.B_Imprime);
    EXPECT_TRUE(QFile::exists(pdf));
    ASSERT_NE(screen.Report(), nullptr);
    // The run's objects are withdrawn; the report object stays until the next run.
    EXPECT_EQ(screen.Preparation->findDataSet(QStringLiteral("PEDIDO")), nullptr);
    // The report keeps its run's document, which holds one "Pedido" per order of customer 2.
    const QStringList texts = dumpTexts(*screen.Report()->run().document());
    const int orders = int(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO WHERE ID_CLIENTE = 2")));
    EXPECT_EQ(texts.count(QStringLiteral("Pedido")), orders);

    // A template outside the user's groups is not run, even typed by hand.
    demo().signIn(QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    // A new screen after signing in as BRUNO; the same recorder still catches its dialogs.
    TF_ImprimeDocumento bruno;
    bruno.edtDocumento->setText(QString::number(templateId(QStringLiteral("Faturamento por estado"))));
    bruno.edtDocumentoExit(bruno.edtDocumento);
    bruno.B_VisualizaClick(bruno.B_Visualiza);
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("Problemas ao buscar o modelo. Verifique o cadastro de modelos!"));
    // The refusal leaves the screen with no report.
    EXPECT_EQ(bruno.Report(), nullptr);
}

// One instance per backend, named after its value, as for PrintCommand.
INSTANTIATE_TEST_SUITE_P(Backends, PrintRun, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

// ---- substitution into a list lookup's SQL ---------------------------------------------------

TEST(ListLookupSql, WholeMarkersOnlyAndValuesAsLiterals)
{
    // Text, dates, a name with a quote, a negative number given as text, and two lists under keys
    // 1 and 2, the second empty.
    const PanelValues panel{PanelValue::textInput(QStringLiteral("COD"), QStringLiteral("15")),
                            PanelValue::dateInput(QStringLiteral("DATA"), QDate(2024, 3, 5)),
                            PanelValue::dateInput(QStringLiteral("DATA_FIM"), QDate(2024, 4, 1)),
                            PanelValue::textInput(QStringLiteral("NOME"), QStringLiteral("O'Hara")),
                            PanelValue::textInput(QStringLiteral("NEG"), QStringLiteral("-2.5")),
                            PanelValue::listInput(QStringLiteral("L"), {"a'b", "c"}, 1),
                            PanelValue::listInput(QStringLiteral("VAZIA"), {}, 2)};
    struct Case {
        const char* sql;
        db::Backend backend;
        const char* expected;
    };
    // A marker is replaced only on a whole, case-matching name, so ":cod" and ":CODIGO" stay.
    // Number-shaped text goes in bare (15, -2.5), dates as ISO literals with DATE on PostgreSQL,
    // quotes are doubled, a list gives its first line and an empty list '', and markers inside
    // quotes or after "::" stay.
    const Case cases[] = {
        {"X = :COD", db::Backend::SQLite, "X = 15"},
        {"X = :cod", db::Backend::SQLite, "X = :cod"},
        {"D BETWEEN :DATA AND :DATA_FIM", db::Backend::SQLite, "D BETWEEN '2024-03-05' AND '2024-04-01'"},
        {"D = :DATA", db::Backend::PostgreSQL, "D = DATE '2024-03-05'"},
        {"N = :NOME", db::Backend::SQLite, "N = 'O''Hara'"},
        {"V = :NEG", db::Backend::SQLite, "V = -2.5"},
        {"L = :L", db::Backend::SQLite, "L = 'a''b'"},
        {"L = :VAZIA", db::Backend::SQLite, "L = ''"},
        {"T = ':COD' AND C = X::COD", db::Backend::PostgreSQL, "T = ':COD' AND C = X::COD"},
        {"A = :CODIGO", db::Backend::SQLite, "A = :CODIGO"},
    };
    // Each case is substituted for its own backend and compared whole.
    for (const Case& c : cases)
        EXPECT_EQ(substitutePanelValues(QString::fromUtf8(c.sql), panel, c.backend),
                  QString::fromUtf8(c.expected))
            << c.sql;
}

TEST(ListLookupSql, AValueWrittenInIsNeverReadAgainAsSql)
{
    const PanelValues panel{PanelValue::textInput(QStringLiteral("A"), QStringLiteral(":B")),
                            PanelValue::textInput(QStringLiteral("B"), QStringLiteral("x"))};
    // A single pass: the ":B" written in for A is not replaced again by B's value.
    EXPECT_EQ(substitutePanelValues(QStringLiteral("A = :A AND B = :B"), panel, db::Backend::SQLite),
              QStringLiteral("A = ':B' AND B = 'x'"));
}

} // namespace

// ---- numbers typed the local way ----------------------------------------------------------------

TEST(LocalNumbers, ReadByTheLocaleThenInThePlainForm)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const QLocale c = QLocale::c();
    // For each text, its reading under pt_BR and under C; nullopt means refused.
    const struct {
        const char* text;
        std::optional<double> brazil;
        std::optional<double> c;
    } cases[] = {
        {"1,0", 1.0, std::nullopt},
        {"1.234,56", 1234.56, std::nullopt},
        {"1,5", 1.5, std::nullopt},
        {"-2", -2.0, -2.0},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {" 7 ", 7.0, 7.0},
        {"1.5", 1.5, 1.5},         // refused by pt_BR (a misplaced group): the plain form
        {"1.500", 1500.0, 1.5},    // the locale's reading comes first
        {"1,234.56", std::nullopt, 1234.56}, // C's own groups; not the plain form for pt_BR
        {"1e999", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
    };
    for (const auto& t : cases) {
        const QString text = QString::fromLatin1(t.text);
        // The locale's reading is tried first and the plain form second: "1.500" is 1500 under
        // pt_BR but 1.5 under C, and "1.5", refused by pt_BR, falls through to 1.5. Empty or blank
        // text, trailing letters and the overflowing 1e999 are refused; outer spaces are allowed.
        EXPECT_EQ(parseLocalNumber(text, brazil), t.brazil) << "pt_BR: " << t.text;
        EXPECT_EQ(parseLocalNumber(text, c), t.c) << "C: " << t.text;
    }
}

TEST(LocalNumbers, ANumericParameterIsANumberANullOrRefusedByName)
{
    const auto brazil = test::brazil();
    // With the Brazilian object held, "1.234,56" becomes 1234.56.
    EXPECT_EQ(numericParameterValue(QStringLiteral("X"), QStringLiteral("1.234,56")), QVariant(1234.56));
    const QVariant empty = numericParameterValue(QStringLiteral("X"), QString());
    EXPECT_TRUE(empty.isNull());
    // An empty text gives a null QVariant that still carries the double type.
    EXPECT_EQ(empty.metaType(), QMetaType::fromType<double>());
    // Each bad text throws a DbError naming the parameter, a quoted number included.
    for (const char* bad : {"abc", "1.2.3", "1,5,5", "'1'"}) {
        try {
            numericParameterValue(QStringLiteral("VALOR_MINIMO"), QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("parâmetro VALOR_MINIMO"))) << bad;
        }
    }
    // The list lookup's SQL takes a numeric input as a plain number.
    const QString sql = substitutePanelValues(
        QStringLiteral("SELECT 1 WHERE X = :N AND Y = :E AND Z = :T"),
        {PanelValue::numberInput(QStringLiteral("N"), QStringLiteral("1.234,5")),
         PanelValue::numberInput(QStringLiteral("E"), QString()),
         PanelValue::textInput(QStringLiteral("T"), QStringLiteral("1,5"))},
        db::Backend::SQLite);
    // A numeric input goes in as a plain number, an empty numeric input as NULL, while the text
    // "1,5" stays a quoted string.
    EXPECT_EQ(sql, QStringLiteral("SELECT 1 WHERE X = 1234.5 AND Y = NULL AND Z = '1,5'"));
    // A numeric input that is no number is refused here too.
    EXPECT_THROW(substitutePanelValues(QStringLiteral("SELECT :N"),
                                       {PanelValue::numberInput(QStringLiteral("N"), QStringLiteral("x"))},
                                       db::Backend::SQLite),
                 db::DbError);
}
