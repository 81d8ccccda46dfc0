// An administrator builds a report template's queries and parameters through the screens, as
// he would by hand: from the template list to the detail and its "Consulta SQL", a master query
// and a lookup query with four parameters (a date, a list with a lookup, a text, and the
// internal link to the master), checked and confirmed with OK; then, opened again, the detail
// query on its master. The printing screen then shows the new parameter panel and prints the
// report with the values typed there.
#include "QueryEditorTest.h"

#include "framework/print/CF_Print_Form7.h"
#include "printing/F_ImprimeDocumento.h"
#include "report/PageModel.h"

#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

using namespace velta;

namespace {

// Fixture for this test: it adds helpers that drive the SQL detail editor of a template by its
// buttons and grid cells. It runs once per backend given by the instantiation at the end, and
// GetParam() returns that backend's name.
class QueryEditorAdmin : public test::QueryEditorTest {
protected:
    // Starts a parameter row with the add button and fills it in the grid.
    void addParameterRow(TF_ModeloDocumentoDetalheSQL& ed, const QString& ordem, const QString& nome,
                         const QString& tipo, const QString& label, const QString& initial = {})
    {
        // The add comes first because the cell writes that follow go to the row it leaves current,
        // as the next helper and the PARAMETRO_INTERNO toggle in the test also rely on.
        ed.B_Adiciona1->Click();
        type(ed.cxGrid2, QStringLiteral("ORDEM"), ordem);
        type(ed.cxGrid2, QStringLiteral("NOME"), nome);
        choose(ed.cxGrid2, QStringLiteral("TIPO"), tipo);
        type(ed.cxGrid2, QStringLiteral("LABEL"), label);
        // An empty initial leaves VALOR_DEFAULT as the editor sets it; in this test only NOME
        // passes one ("%").
        if (!initial.isEmpty())
            type(ed.cxGrid2, QStringLiteral("VALOR_DEFAULT"), initial);
    }
    // Starts a query row with the add button, names it and writes its SQL.
    void addQueryRow(TF_ModeloDocumentoDetalheSQL& ed, const QString& nome, const QString& sql)
    {
        ed.b_Adiciona->Click();
        type(ed.cxGrid1, QStringLiteral("NOME"), nome);
        // The SQL text goes to the memo, not to a grid cell.
        typeSql(ed.MemoSql, sql);
    }
    // Clicks the name cell of the grid row that shows `name`.
    static void clickRow(data::DBGrid* grid, const QString& name)
    {
        // Looks the row up by the displayed text of the NOME column, so the visible label must
        // match exactly.
        const int column = grid->columnOf(QStringLiteral("NOME"));
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, column).data().toString() == name) {
                // Clicks the centre of that cell in viewport coordinates, so later toggles and
                // choices apply to this row.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(r, column)).center());
                // Stops at the first match, so with duplicate names the topmost row is taken.
                return;
            }
        // ADD_FAILURE is not fatal: the test goes on with the current row unchanged.
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // The verdict of the check button on the SQL shown.
    static QString check(TF_ModeloDocumentoDetalheSQL& ed, ScriptedDialogs& dialogs)
    {
        ed.b_ValidaSQL->Click();
        // No dialog gives an empty string. Otherwise the last request's text and details are
        // joined, so a pass against "Comando correto!" also needs empty details. Requests are not
        // cleared here, so this relies on each check raising a new one.
        return dialogs.requests().isEmpty() ? QString() : dialogs.last().text + dialogs.last().details;
    }
};

TEST_P(QueryEditorAdmin, TheQueriesAndParametersWrittenOnTheScreensPrint)
{
    // Dialogs raised by the screens are recorded here and answered without a user.
    ScriptedDialogs dialogs;
    // The handlers chained below serve the modal dialogs in the order they are shown, one each;
    // three handlers match shown() == 3 after the Altera click.
    ScriptedModal modal;
    // The report layout of the demo's customers and orders (pipelines CLIENTE and PEDIDO).
    execute(QStringLiteral("UPDATE VELTA.MODELO_DOCUMENTO SET MODELO = (SELECT M.MODELO FROM "
                           "VELTA.MODELO_DOCUMENTO M WHERE M.DESCRICAO = 'Clientes e pedidos') "
                           "WHERE ID_MODELO_DOCUMENTO = :T"),
            {{QStringLiteral("T"), template_}});
    select(template_);

    // When CLAUSULA_IN holds no rows with CHAVE = 2, the NOT EXISTS branch lets every UF through.
    // :NOME is fed by the NOME parameter, whose default "%" makes the LIKE match any name.
    const QString clienteSql = QStringLiteral(
        "SELECT C.ID_CLIENTE, C.NOME, C.CIDADE, C.UF FROM VELTA.CLIENTE C WHERE C.NOME LIKE :NOME "
        "AND (C.UF IN (SELECT CARACTER FROM VELTA.CLAUSULA_IN WHERE CHAVE = 2) "
        "OR NOT EXISTS (SELECT 1 FROM VELTA.CLAUSULA_IN WHERE CHAVE = 2)) ORDER BY C.UF, C.NOME");
    // :ID_CLIENTE is the internal parameter, which no widget fills, and :DESDE is the date typed
    // on the printing screen.
    const QString pedidoSql = QStringLiteral(
        "SELECT P.ID_PEDIDO, P.ID_CLIENTE, P.DATA_PEDIDO, P.VALOR_TOTAL FROM VELTA.PEDIDO P "
        "WHERE P.ID_CLIENTE = :ID_CLIENTE AND P.DATA_PEDIDO >= DATE(:DESDE) "
        "ORDER BY P.DATA_PEDIDO, P.ID_PEDIDO");

    modal
        .then([&](QDialog& dlg) {
            auto& detail = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
            // ASSERT inside the lambda returns only from this handler; the chain and the count
            // checks after the Altera click report the rest.
            ASSERT_TRUE(detail.B_ConsultaSQL->isVisible()) << "ANA holds VELTA_ADMIN";
            // The second and third handlers below serve the editors opened by these two clicks, in
            // that order.
            QTest::mouseClick(detail.B_ConsultaSQL, Qt::LeftButton); // first showing
            QTest::mouseClick(detail.B_ConsultaSQL, Qt::LeftButton); // second showing
            detail.B_Sair->Click();
        })
        .then([&](QDialog& dlg) {
            auto& ed = static_cast<TF_ModeloDocumentoDetalheSQL&>(dlg);
            QApplication::setActiveWindow(&ed);
            // A new template starts with no queries, so the first showing adds every row itself.
            ASSERT_EQ(ed.CDS_ModeloDocumentoQuery->RecordCount(), 0);
            addParameterRow(ed, QStringLiteral("1"), QStringLiteral("DESDE"), QStringLiteral("Data"),
                            QStringLiteral("A partir de"));
            addParameterRow(ed, QStringLiteral("2"), QStringLiteral("UFS"),
                            QStringLiteral("Lista de Valores"), QStringLiteral("Estados"));
            addParameterRow(ed, QStringLiteral("3"), QStringLiteral("NOME"), QStringLiteral("Caracter"),
                            QStringLiteral("Nome"), QStringLiteral("%"));
            addParameterRow(ed, QStringLiteral("4"), QStringLiteral("ID_CLIENTE"),
                            QStringLiteral("Numérico"), QStringLiteral("Cliente"));
            // Applies to ID_CLIENTE, the row just added, so it must follow that addParameterRow
            // and no later one.
            toggle(ed.cxGrid2, QStringLiteral("PARAMETRO_INTERNO"));

            addQueryRow(ed, QStringLiteral("CLIENTE"), clienteSql);
            EXPECT_EQ(check(ed, dialogs), QStringLiteral("Comando correto!"));
            addQueryRow(ed, QStringLiteral("ESTADOS"),
                        QStringLiteral("SELECT DISTINCT C.UF \"UF\", C.UF \"Estado\" FROM VELTA.CLIENTE C ORDER BY 1"));
            // Marks ESTADOS as a lookup query. That keeps it out of the master choice in the next
            // showing and leaves PEDIDO with PESQUISA = 0 in the database check.
            toggle(ed.cxGrid1, QStringLiteral("PESQUISA"));
            EXPECT_EQ(check(ed, dialogs), QStringLiteral("Comando correto!"));

            // The list parameter's lookup: the query just added is offered on the other page.
            ed.PageControl1->setCurrentIndex(1);
            // The current row is still ID_CLIENTE, so UFS must be clicked before the toggle and
            // choice that belong to it.
            clickRow(ed.cxGrid2, QStringLiteral("UFS"));
            toggle(ed.cxGrid2, QStringLiteral("PESQUISA_DESCRICAO"));
            choose(ed.cxGrid2, QStringLiteral("ID_MODELO_DOCUMENTO_QUERY"), QStringLiteral("ESTADOS"));
            // Cleared so the emptiness check after OK sees only what OK itself raised.
            dialogs.clear();
            ed.B_OK->Click();
            EXPECT_FALSE(ed.isVisible());
            EXPECT_EQ(ed.result(), TCF_Dialog_Form7::ResultOK);
            EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join(' ').toStdString();
        })
        .then([&](QDialog& dlg) {
            auto& ed = static_cast<TF_ModeloDocumentoDetalheSQL&>(dlg);
            QApplication::setActiveWindow(&ed);
            // The two rows saved by the first showing, CLIENTE and ESTADOS, are loaded again.
            EXPECT_EQ(ed.CDS_ModeloDocumentoQuery->RecordCount(), 2);
            addQueryRow(ed, QStringLiteral("PEDIDO"), pedidoSql);
            // The master: a data query of the template (the lookup query is not offered).
            choose(ed.cxGrid1, QStringLiteral("ID_QUERY_MASTER"), QStringLiteral("CLIENTE"));
            // The master list holds one row, CLIENTE: the lookup query ESTADOS is not among them.
            EXPECT_EQ(ed.CDS_QueryMaster->RecordCount(), 1);
            EXPECT_EQ(check(ed, dialogs), QStringLiteral("Comando correto!"));
            dialogs.clear();
            ed.B_OK->Click();
            EXPECT_FALSE(ed.isVisible());
            EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join(' ').toStdString();
        });
    // Opens the detail; the whole handler chain runs inside this click.
    list_->B_Altera->Click();
    ASSERT_EQ(modal.shown(), 3);
    // Zero means each handler closed the dialog it was given.
    ASSERT_EQ(modal.leftOpen(), 0);

    // What the database holds now: three queries and four parameters, no empty row.
    const db::Bindings tpl{{QStringLiteral("T"), template_}};
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE ID_MODELO_DOCUMENTO = :T"), tpl), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_PARAMETRO WHERE ID_MODELO_DOCUMENTO = :T"), tpl), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_QUERY Q JOIN "
                                   "VELTA.MODELO_DOCUMENTO_QUERY M ON M.ID_MODELO_DOCUMENTO_QUERY = "
                                   "Q.ID_QUERY_MASTER WHERE Q.NOME = 'PEDIDO' AND M.NOME = 'CLIENTE' "
                                   "AND Q.ID_MODELO_DOCUMENTO = :T AND Q.PESQUISA = 0"),
                    tpl),
              1);
    // The SQL is compared character for character, so the memo must store it unchanged.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COMANDO_SQL FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE NOME = 'CLIENTE' "
                                    "AND ID_MODELO_DOCUMENTO = :T"),
                     tpl)
                  .toString(),
              clienteSql);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_PARAMETRO P JOIN "
                                   "VELTA.MODELO_DOCUMENTO_QUERY Q ON Q.ID_MODELO_DOCUMENTO_QUERY = "
                                   "P.ID_MODELO_DOCUMENTO_QUERY WHERE P.NOME = 'UFS' AND Q.NOME = 'ESTADOS' "
                                   "AND P.PESQUISA_DESCRICAO = 1 AND P.TIPO = 'Lista de Valores' "
                                   "AND P.ID_MODELO_DOCUMENTO = :T"),
                    tpl),
              1);
    // Each of the three rows matches exactly one branch, so 3 means all were saved. TAMANHO = 50
    // is required though no size was typed. UFS is checked separately above.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_PARAMETRO WHERE "
                                   "ID_MODELO_DOCUMENTO = :T AND TAMANHO = 50 AND ("
                                   "(NOME = 'DESDE' AND TIPO = 'Data' AND LABEL = 'A partir de' AND ORDEM = 1) OR "
                                   "(NOME = 'NOME' AND TIPO = 'Caracter' AND VALOR_DEFAULT = '%' AND ORDEM = 3) OR "
                                   "(NOME = 'ID_CLIENTE' AND TIPO = 'Numérico' AND PARAMETRO_INTERNO = 1))"),
                    tpl),
              3);

    // The printing screen: the panel of the three visible parameters, in their order.
    TF_ImprimeDocumento screen;
    screen.show();
    // Formats the id with no decimals, e.g. 42 becomes "42". The exit handler is then called
    // directly, as leaving the field would, to build the panel.
    screen.edtDocumento->setText(QString::number(template_, 'f', 0));
    screen.edtDocumentoExit(screen.edtDocumento);
    QGroupBox* panel = screen.gbParametros;
    // Widgets are named after the parameters, one widget class per type: Data, Lista de Valores
    // and Caracter.
    auto* desde = panel->findChild<QDateEdit*>(QStringLiteral("DESDE"));
    auto* ufs = panel->findChild<QPlainTextEdit*>(QStringLiteral("UFS"));
    auto* nome = panel->findChild<QLineEdit*>(QStringLiteral("NOME"));
    ASSERT_TRUE(desde && ufs && nome);
    // The internal parameter gets no widget.
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("ID_CLIENTE")), nullptr);
    // The search button exists because UFS has a lookup query.
    EXPECT_NE(panel->findChild<QToolButton*>(QStringLiteral("psqUFS")), nullptr);
    // Top-to-bottom order follows ORDEM 1, 2, 3.
    EXPECT_LT(desde->y(), ufs->y());
    EXPECT_LT(ufs->y(), nome->y());
    EXPECT_EQ(nome->text(), QStringLiteral("%"));
    QStringList labels;
    for (const char* name : {"lblDESDE", "lblUFS", "lblNOME"})
        if (auto* l = panel->findChild<QLabel*>(QLatin1String(name)))
            labels << l->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("A partir de"), QStringLiteral("Estados"), QStringLiteral("Nome")}));

    // Printed for the customers of RJ, with their orders from July on.
    desde->setDate(QDate(2024, 7, 1));
    ufs->setPlainText(QStringLiteral("RJ"));
    // One file per backend name, so runs for different backends do not share output.
    const QString pdf = QDir(test::scratchDir()).filePath(QStringLiteral("admin-%1.pdf").arg(GetParam()));
    screen.PrintDialog1->Printer().setOutputFormat(QPrinter::PdfFormat);
    screen.PrintDialog1->Printer().setOutputFileName(pdf);
    dialogs.clear();
    // Accepts the print dialog that B_Imprime raises.
    dialogs.answerPrint(true);
    screen.B_Imprime->Click();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(' ').toStdString();
    EXPECT_TRUE(QFile::exists(pdf));
    ASSERT_NE(screen.Report(), nullptr);

    // The greedy prefix makes the capture the last quoted string on the line, e.g. `  text 10 20
    // "3 clientes"` gives `3 clientes`.
    static const QRegularExpression text(QStringLiteral("^  text .* \"(.*)\"$"));
    QStringList printed;
    for (const QString& line : report::dumpDocument(*screen.Report()->run().document()).split(QLatin1Char('\n')))
        if (const auto m = text.match(line); m.hasMatch())
            printed << m.captured(1);
    const int customers = count(QStringLiteral("SELECT COUNT(*) FROM VELTA.CLIENTE WHERE UF = 'RJ'"));
    // Without RJ customers, the totals below could agree on empty output.
    ASSERT_GT(customers, 0);
    EXPECT_TRUE(printed.contains(QStringLiteral("%1 clientes").arg(customers))) << printed.join('|').toStdString();
    int orders = 0;
    // Per-customer totals are summed, e.g. "2 pedido(s)" and "3 pedido(s)" give 5.
    static const QRegularExpression perCustomer(QStringLiteral("^(\\d+) pedido\\(s\\)$"));
    for (const QString& t : printed)
        if (const auto m = perCustomer.match(t); m.hasMatch())
            orders += m.captured(1).toInt();
    EXPECT_EQ(orders, count(QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO P JOIN VELTA.CLIENTE C ON "
                                           "C.ID_CLIENTE = P.ID_CLIENTE WHERE C.UF = 'RJ' AND "
                                           "P.DATA_PEDIDO >= '2024-07-01'")));
    // Only an exact "SP" text counts, so this checks that no other state's group header was
    // printed.
    EXPECT_FALSE(printed.contains(QStringLiteral("SP")));
}

// The test name suffix is each backend's name, which gtest requires to contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, QueryEditorAdmin, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
