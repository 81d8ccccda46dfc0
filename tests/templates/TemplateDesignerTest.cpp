// The report designer opened from the template detail, on every backend: the layout of the
// row being edited (never another row of the same name), the save question, the designer's
// data objects built as the printing screen builds them, and a report designed here and
// printed on the printing screen.
#include "TemplateScreens.h"

#include "printing/F_ImprimeDocumento.h"
#include "printing/QueryPreparation.h"
#include "printing/ReportRunner.h"
#include "report/LayoutFormat.h"
#include "report/PageModel.h"
#include "support/TestEnv.h"
#include "templates/DetailEditors.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

using namespace velta;

namespace {

// A layout whose title reads `title`, over no data.
QByteArray titledLayout(const QString& title)
{
    // %1 appears twice, and arg fills both with the title, so the report name and the text item
    // both read it; the test compares the stored bytes with this text.
    return QStringLiteral("VeltaReport 1\n"
                          "report name=\"%1\" locale=pt_BR\n"
                          "page paper=a4 orientation=portrait margins=15,10,15,10\n"
                          "title id=1 height=12\n"
                          "  text id=2 rect=0,0,180,10 text=\"%1\" size=16 bold=yes\n"
                          "end\n")
        .arg(title)
        .toUtf8();
}

// The fixture is parameterised by backend name through the instantiation at the end of the file.
class TemplateDesigner : public test::TemplateScreens {
protected:
    // Runs `onDesigner` in the designer opened from the detail of template `id`, then closes
    // the detail.
    void design(ScriptedModal& modal, double id,
                const std::function<void(report::ReportDesigner&, TF_ModeloDocumentoDetalhe&)>& onDesigner)
    {
        // select makes template id the list's current row, so B_Altera opens its detail.
        select(id);
        // shown is set by the first step and read by the second; both lambdas capture locals of
        // design by reference, and Click runs both steps before design returns.
        TF_ModeloDocumentoDetalhe* shown = nullptr;
        modal.then([&](QDialog& dlg) {
            shown = static_cast<TF_ModeloDocumentoDetalhe*>(&dlg);
            shown->B_AbrirArquivo->click();
            shown->B_Sair->click();
        });
        // onDesigner is copied into the second step.
        modal.then([&, onDesigner](QDialog& dlg) {
            onDesigner(static_cast<report::ReportDesigner&>(dlg), *shown);
        });
        // Click returns once the detail is closed, after both scripted steps have run.
        list_->B_Altera->Click();
    }
    QString storedLayout(double id)
    {
        // MODELO is read as bytes and decoded as UTF-8, to be compared with titledLayout's text or
        // parsed by readLayout.
        return QString::fromUtf8(templateValue(id, QStringLiteral("MODELO")).toByteArray());
    }
    // The rows a statement gives, on the session's connection.
    int count(const QString& sql)
    {
        // Rows are counted by stepping through the result with next(); an empty result gives 0.
        db::Query q(conn(), sql);
        q.Open();
        int n = 0;
        while (q.next())
            ++n;
        return n;
    }
};

// An older template already bears the name 'RELATORIO X', and the new one typed as 'relatorio x'
// takes the same name in upper case; the designer must read and write the new row only.
TEST_P(TemplateDesigner, ANewReportOpensEmptyAndYesStoresTheLayoutInItsOwnRowOnly)
{
    // Another template already bears the name the new one will take.
    const double older = addTemplate(QStringLiteral("RELATORIO X"), QStringLiteral("PEDIDOS"),
                                     QStringLiteral("R"), titledLayout(QStringLiteral("Antigo")));
    // reread makes the list show the older template before the new one is added.
    reread();
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    double number = 0;
    report::Layout designed;
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        // number is the id current in the list while the new template's detail is open, used later
        // to read its row.
        number = list_->CurrentTemplateId();
        type(d.DBEditDESCRICAO, QStringLiteral("relatorio x"));
        // value(1) is the TIPO group's second radio button; the stored TIPO is later expected to
        // be 'R'.
        d.cxDBRadioGroupTIPO->findChildren<QRadioButton*>().value(1)->click();
        type(d.DBEditID_GRUPO_DOCUMENTO_PASTA, QString::number(folderId(QStringLiteral("PEDIDOS"))));
        d.B_AbrirArquivo->click(); // saves the row, then the designer
        d.B_AbrirArquivo->click(); // the designer again, on the stored layout
        // B_Grava is pressed after the second designer has closed.
        d.B_Grava->click();
    });
    // The designer of a new template, with no queries, so its layout is empty and its data tree
    // too.
    modal.then([&](QDialog& dlg) {
        auto& designer = static_cast<report::ReportDesigner&>(dlg);
        EXPECT_EQ(designer.windowTitle(), QStringLiteral("Gerador de Relatórios"));
        EXPECT_TRUE(designer.allowSaveToFile());
        EXPECT_TRUE(designer.windowState() & Qt::WindowMaximized);
        report::DesignerModel& m = designer.model();
        EXPECT_EQ(m.layout(), report::emptyLayout());
        EXPECT_EQ(m.storeName(), QStringLiteral("RELATORIO X"));
        EXPECT_TRUE(m.dataTree().empty());
        // The designer's own dialogs go through the module's.
        dialogs.answerFile(QString());
        designer.action(QStringLiteral("A_SalvarArquivo"))->trigger();
        EXPECT_EQ(dialogs.last().kind, DialogRequest::SaveFile);

        // newLayout and a property change modify the model, so closing it asks the save question.
        m.newLayout();
        m.setProperty(QStringLiteral("reportName"), QStringLiteral("Novo"));
        designed = m.layout();
        // Cancel and then Yes give the two questions counted after the click; Yes stores the
        // designed layout.
        dialogs.answer(QMessageBox::Cancel);
        designer.reject();
        EXPECT_TRUE(designer.isVisible()) << "Cancel keeps the designer open";
        dialogs.answer(QMessageBox::Yes);
        designer.reject();
        EXPECT_FALSE(designer.isVisible());
    });
    // The designer opened by the second B_AbrirArquivo click, reading back the layout just stored,
    // unmodified.
    modal.then([&](QDialog& dlg) {
        auto& designer = static_cast<report::ReportDesigner&>(dlg);
        EXPECT_EQ(designer.model().layout(), designed);
        EXPECT_FALSE(designer.model().isModified());
        designer.reject(); // no changes: no question
        EXPECT_FALSE(designer.isVisible());
    });
    list_->B_Novo->Click();
    // Three modal windows: the detail and two designers.
    EXPECT_EQ(modal.shown(), 3);
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("Deseja salvar as alterações?"),
                                            QStringLiteral("Deseja salvar as alterações?")}));
    // The stored text is parsed and compared as a Layout; the older row must still hold its exact
    // bytes.
    EXPECT_EQ(report::readLayout(storedLayout(number)), designed);
    EXPECT_EQ(storedLayout(older), QString::fromUtf8(titledLayout(QStringLiteral("Antigo"))));
    EXPECT_EQ(templateValue(number, QStringLiteral("TIPO")).toString(), QStringLiteral("R"));

    // Answered No, the changes are lost.
    design(modal, number, [&](report::ReportDesigner& designer, TF_ModeloDocumentoDetalhe&) {
        // Inserting a band modifies the model; No discards it, so the stored layout stays the one
        // designed above.
        designer.model().insertBand(report::BandKind::Summary);
        dialogs.answer(QMessageBox::No);
        designer.reject();
        EXPECT_FALSE(designer.isVisible());
    });
    EXPECT_EQ(report::readLayout(storedLayout(number)), designed);

    // And the older template of that name opens on its own layout.
    design(modal, older, [&](report::ReportDesigner& designer, TF_ModeloDocumentoDetalhe&) {
        // The older template, of the same name, opens on its own layout.
        EXPECT_EQ(designer.model().layout(), report::readLayout(titledLayout(QStringLiteral("Antigo"))));
        designer.reject();
    });
}

TEST_P(TemplateDesigner, TheDesignersDataObjectsAreThePrintingScreensOwn)
{
    // The description ends in lower case; the statement's literal 'sp' is stored and run in lower
    // case.
    const double id = addTemplate(QStringLiteral("CLIENTES FORA DE sp"), QStringLiteral("PEDIDOS"),
                                  QStringLiteral("R"));
    // A literal in lower case: the statement runs as stored, so no customer is left out.
    const QString clientes = QStringLiteral("SELECT C.ID_CLIENTE, C.NOME, C.UF FROM VELTA.CLIENTE C "
                                            "WHERE C.UF <> 'sp' ORDER BY C.ID_CLIENTE");
    // The id addQuery returns becomes the master of PEDIDO.
    const double master = addQuery(id, QStringLiteral("CLIENTE"), clientes);
    addQuery(id, QStringLiteral("PEDIDO"),
             QStringLiteral("SELECT P.ID_PEDIDO, P.VALOR_TOTAL FROM VELTA.PEDIDO P "
                            "WHERE P.ID_CLIENTE = :ID_CLIENTE ORDER BY P.ID_PEDIDO"),
             0, master);
    // These two queries, with PESQUISA arguments -1 and 1, must get no data set, data source or
    // pipeline.
    addQuery(id, QStringLiteral("SEM_PESQUISA"), QStringLiteral("SELECT 1 AS X"), -1);
    addQuery(id, QStringLiteral("BUSCA"), QStringLiteral("SELECT 1 AS X"), 1);
    // The ID_CLIENTE parameter's key is derived as id * 100 + 50, so template 7 would give 750.
    execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO (ID_MODELO_DOCUMENTO_PARAMETRO, "
                           "ID_MODELO_DOCUMENTO, NOME, TIPO, LABEL, ORDEM, PARAMETRO_INTERNO) "
                           "VALUES (:P, :ID, 'ID_CLIENTE', 'Numérico', 'Cliente', 1, 1)"),
            {{QStringLiteral("P"), id * 100 + 50}, {QStringLiteral("ID"), id}});
    reread();
    // The customer count is taken on the session before the designer opens, to compare with the
    // opened master.
    const int customers = count(QStringLiteral("SELECT ID_CLIENTE FROM VELTA.CLIENTE"));

    ScriptedModal modal;
    design(modal, id, [&](report::ReportDesigner& designer, TF_ModeloDocumentoDetalhe& d) {
        QueryPreparation& prep = *d.Preparation();
        EXPECT_EQ(d.LoadedTemplateId(), id);
        db::SimpleDataSet* cliente = prep.findDataSet(QStringLiteral("CLIENTE"));
        db::SimpleDataSet* pedido = prep.findDataSet(QStringLiteral("PEDIDO"));
        ASSERT_NE(cliente, nullptr);
        ASSERT_NE(pedido, nullptr);
        EXPECT_EQ(cliente->CommandText(), clientes);
        // The data sets are children of the detail, which the checks after this call rely on.
        EXPECT_EQ(cliente->parent(), &d);
        EXPECT_EQ(pedido->MasterSource(), prep.findDataSource(QStringLiteral("CLIENTE")));
        // The 'Numérico' parameter row gives PEDIDO's ID_CLIENTE parameter the Float type.
        EXPECT_EQ(pedido->Params().ParamByName(QStringLiteral("ID_CLIENTE")).DataType(), db::ParamType::Float);
        ASSERT_NE(prep.findPipeline(QStringLiteral("PEDIDO")), nullptr);
        EXPECT_EQ(prep.findPipeline(QStringLiteral("PEDIDO"))->userName(), QStringLiteral("PEDIDO"));
        // Only data queries: PESQUISA empty or 1 gets nothing.
        for (const char* name : {"SEM_PESQUISA", "BUSCA"}) {
            EXPECT_EQ(prep.findDataSet(QLatin1String(name)), nullptr) << name;
            EXPECT_EQ(prep.findDataSource(QLatin1String(name)), nullptr) << name;
            EXPECT_EQ(prep.findPipeline(QLatin1String(name)), nullptr) << name;
        }
        QStringList tree;
        for (const report::DataTreeEntry& e : designer.model().dataTree())
            tree << e.pipeline;
        EXPECT_EQ(tree, (QStringList{QStringLiteral("CLIENTE"), QStringLiteral("PEDIDO")}));
        // Opening the master also drives PEDIDO through its MasterSource.
        cliente->Open();
        EXPECT_EQ(cliente->RecordCount(), customers);
        // Each customer's orders follow it.
        cliente->setRecNo(2);
        EXPECT_EQ(pedido->RecordCount(),
                  count(QStringLiteral("SELECT ID_PEDIDO FROM VELTA.PEDIDO WHERE ID_CLIENTE = %1")
                            .arg(cliente->FieldByName(QStringLiteral("ID_CLIENTE")).AsFloat())));
        designer.reject();
    });
    // The objects stay until another template's designer withdraws them.
    ASSERT_NE(detail(), nullptr);
    // After the first designer closes, the detail's preparation still holds CLIENTE.
    EXPECT_NE(detail()->Preparation()->findDataSet(QStringLiteral("CLIENTE")), nullptr);
    // Another template's designer withdraws CLIENTE and brings its own FATURAMENTO.
    design(modal, templateId(QStringLiteral("Faturamento por estado")),
           [&](report::ReportDesigner&, TF_ModeloDocumentoDetalhe& d) {
               EXPECT_EQ(d.Preparation()->findDataSet(QStringLiteral("CLIENTE")), nullptr);
               EXPECT_NE(d.Preparation()->findDataSet(QStringLiteral("FATURAMENTO")), nullptr);
           });
    // Four modal windows: two details and two designers.
    EXPECT_EQ(modal.shown(), 4);
}

TEST_P(TemplateDesigner, TwoQueriesOfOneNameShowTheErrorAndNoDesigner)
{
    const double id = addTemplate(QStringLiteral("DUPLICADO"), QStringLiteral("PEDIDOS"), QStringLiteral("R"));
    addQuery(id, QStringLiteral("A"), QStringLiteral("SELECT 1 AS X"));
    addQuery(id, QStringLiteral("A"), QStringLiteral("SELECT 2 AS X"));
    reread();
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    select(id);
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        d.B_AbrirArquivo->click();
        // The clash of the two queries named A stops the designer from being created.
        EXPECT_EQ(d.Designer(), nullptr);
        d.B_Sair->click();
    });
    list_->B_Altera->Click();
    EXPECT_EQ(modal.shownNames(), QStringList{QStringLiteral("F_ModeloDocumentoDetalhe")});
    ASSERT_EQ(dialogs.requests().size(), 1);
    // The single dialog is a critical error naming the duplicate with the RBspd_ prefix.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Já existe um componente chamado RBspd_A."));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
}

TEST_P(TemplateDesigner, AMasterDetailReportDesignedHerePrintsTheSameOnThePrintingScreen)
{
    // The queries a template's author writes in the queries editor, as that editor stores them.
    DetailEditors editors = builtInDetailEditors();
    // The factory runs when B_ConsultaSQL is clicked: it writes the current template's queries and
    // parameter as the editor stores them, and returns an empty dialog named like the real editor,
    // so shownNames lists it.
    editors.createQueryEditor = [this](QWidget* owner) -> TCF_Global_Form7* {
        const double id = list_->CurrentTemplateId();
        const double cliente = addQuery(id, QStringLiteral("CLIENTE"),
                                        QStringLiteral("SELECT C.ID_CLIENTE, C.NOME, C.UF FROM VELTA.CLIENTE C "
                                                       "WHERE C.ID_CLIENTE <= 3 ORDER BY C.ID_CLIENTE"));
        addQuery(id, QStringLiteral("PEDIDO"),
                 QStringLiteral("SELECT P.ID_PEDIDO, P.VALOR_TOTAL FROM VELTA.PEDIDO P "
                                "WHERE P.ID_CLIENTE = :ID_CLIENTE ORDER BY P.ID_PEDIDO"),
                 0, cliente);
        execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO (ID_MODELO_DOCUMENTO_PARAMETRO, "
                               "ID_MODELO_DOCUMENTO, NOME, TIPO, LABEL, ORDEM, PARAMETRO_INTERNO) "
                               "VALUES (:P, :ID, 'ID_CLIENTE', 'Numérico', 'Cliente', 1, 1)"),
                {{QStringLiteral("P"), id * 100 + 50}, {QStringLiteral("ID"), id}});
        auto* editor = new TCF_Dialog_Form7(owner);
        editor->setObjectName(QStringLiteral("F_ModeloDocumentoDetalheSQL"));
        return editor;
    };
    // Restore keeps the editors setDetailEditors returns and puts them back when it is destroyed,
    // also when an ASSERT leaves the test early.
    struct Restore {
        DetailEditors previous;
        ~Restore() { setDetailEditors(previous); }
    } restore{setDetailEditors(editors)};

    ScriptedDialogs dialogs;
    ScriptedModal modal;
    double number = 0;
    // The preview document is kept after the designer closes, to compare with the printed one.
    std::shared_ptr<const report::Document> preview;
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        number = list_->CurrentTemplateId();
        type(d.DBEditDESCRICAO, QStringLiteral("clientes e seus pedidos"));
        d.cxDBRadioGroupTIPO->findChildren<QRadioButton*>().value(1)->click();
        type(d.DBEditID_GRUPO_DOCUMENTO_PASTA, QString::number(folderId(QStringLiteral("PEDIDOS"))));
        // The queries are written before the designer opens, so it sees CLIENTE and PEDIDO.
        d.B_ConsultaSQL->click();
        d.B_AbrirArquivo->click();
        d.B_Grava->click();
    });
    modal.then([](QDialog&) {}); // the queries editor
    modal.then([&](QDialog& dlg) {
        auto& designer = static_cast<report::ReportDesigner&>(dlg);
        report::DesignerModel& m = designer.model();
        m.newLayout();
        // Customers go in the body's detail band; insertDetail adds a nested band under it for
        // PEDIDO.
        const report::ItemId master = m.layout().body->detail.id;
        m.placeField(master, QStringLiteral("CLIENTE"), QStringLiteral("NOME"), {0, 0});
        m.setProperty(QStringLiteral("width"), 9000);
        const report::ItemId orders = m.insertDetail(master);
        m.placeField(orders, QStringLiteral("PEDIDO"), QStringLiteral("ID_PEDIDO"), {1000, 0});
        m.placeField(orders, QStringLiteral("PEDIDO"), QStringLiteral("VALOR_TOTAL"), {6000, 0});
        m.setProperty(QStringLiteral("format"), QStringLiteral("#,##0.00"));
        // preview opens DesignerPreview, the fourth scripted window.
        designer.preview();
        preview = designer.previewDocument();
        // Yes stores the layout when the designer is closed.
        dialogs.answer(QMessageBox::Yes);
        designer.reject();
    });
    modal.then([](QDialog& dlg) { EXPECT_EQ(dlg.objectName(), QStringLiteral("DesignerPreview")); });
    list_->B_Novo->Click();
    ASSERT_EQ(modal.shownNames(),
              (QStringList{QStringLiteral("F_ModeloDocumentoDetalhe"),
                           QStringLiteral("F_ModeloDocumentoDetalheSQL"), QStringLiteral("ReportDesigner"),
                           QStringLiteral("DesignerPreview")}));
    ASSERT_NE(preview, nullptr);
    const QString designed = report::dumpDocument(*preview);
    // Three customers, each with its own orders.
    EXPECT_EQ(designed.count(QStringLiteral("\"%1\"").arg(scalar(
                  QStringLiteral("SELECT NOME FROM VELTA.CLIENTE WHERE ID_CLIENTE = 2")).toString())),
              1);
    // DESCRICAO is stored in upper case, though it was typed in lower case.
    EXPECT_EQ(templateValue(number, QStringLiteral("DESCRICAO")).toString(), QStringLiteral("CLIENTES E SEUS PEDIDOS"));

    // Printed to PDF from the printing screen.
    TF_ImprimeDocumento screen;
    // The id is written with no decimals, so 901.0 becomes "901"; edtDocumentoExit loads the
    // template as leaving the field would.
    screen.edtDocumento->setText(QString::number(number, 'f', 0));
    screen.edtDocumentoExit(screen.edtDocumento);
    // The backend name in the file name gives each backend its own PDF; removing it first means
    // the exists check proves this run wrote it.
    const QString pdf = QDir(test::scratchDir()).filePath(QStringLiteral("ida-e-volta-%1.pdf").arg(GetParam()));
    QFile::remove(pdf);
    screen.PrintDialog1->Printer().setOutputFormat(QPrinter::PdfFormat);
    screen.PrintDialog1->Printer().setOutputFileName(pdf);
    // The print dialog is answered as accepted before B_VisualizaClick is called with B_Imprime as
    // sender.
    dialogs.answerPrint(true);
    screen.B_VisualizaClick(screen.B_Imprime);
    EXPECT_TRUE(QFile::exists(pdf));
    ASSERT_NE(screen.Report(), nullptr);
    // The printed document must dump exactly as the designer's preview did.
    EXPECT_EQ(report::dumpDocument(*screen.Report()->run().document()), designed);
}

TEST_P(TemplateDesigner, ThePrintingScreenPrintsTheLayoutOfTheTemplateItRunsNotAnotherOfItsName)
{
    // Two templates with one name and different layouts; each must print the layout of its own id.
    const double a = addTemplate(QStringLiteral("MESMO NOME"), QStringLiteral("PEDIDOS"), QStringLiteral("R"),
                                 titledLayout(QStringLiteral("Layout A")));
    const double b = addTemplate(QStringLiteral("MESMO NOME"), QStringLiteral("PEDIDOS"), QStringLiteral("R"),
                                 titledLayout(QStringLiteral("Layout B")));
    for (const auto& [id, title] : {std::pair{a, "Layout A"}, std::pair{b, "Layout B"}}) {
        // A fresh preparation and template row for each id, so nothing carries over between the
        // two runs.
        QueryPreparation prep(&conn());
        TemplateRow row(&conn());
        ASSERT_TRUE(row.Open(id));
        ReportRunner runner(prep, row);
        std::shared_ptr<report::Document> doc;
        ReportOutput out;
        // The preview callback keeps the generated document instead of showing it.
        out.preview = [&](TemplateReport& r) { doc = r.Generate(); };
        runner.PreviewReport(id, {}, out);
        ASSERT_NE(doc, nullptr);
        const QString dump = report::dumpDocument(*doc);
        EXPECT_TRUE(dump.contains(QStringLiteral("\"%1\"").arg(QLatin1String(title)))) << dump.toStdString();
    }
}

// One instance per backend; the name generator uses the parameter's text, so test names carry the
// backend.
INSTANTIATE_TEST_SUITE_P(Backends, TemplateDesigner, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
