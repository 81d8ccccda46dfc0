// The template detail over a real session on every backend: its controls for each user and
// row, attaching a document, opening it for the placement editor, the queries editor's hook
// and re-reading the list on closing.
#include "TemplateScreens.h"

#include "lookup/vlPesquisa.h"
#include "support/TestEnv.h"
#include "templates/DetailEditors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace velta;

namespace {

// The editors the detail opens, as stand-ins that record what they were given.
struct EditorDoubles {
    // Installs the doubles for the whole life of this object, so each test that declares one sees
    // its editors instead of the real ones until it goes out of scope.
    EditorDoubles()
    {
        DetailEditors e;
        // The query editor is a dialog, so opening it goes through ScriptedModal, and its object
        // name is what shownNames() reports. The QPointer clears when the dialog is destroyed,
        // which lets a test check that it was released after closing.
        e.createQueryEditor = [this](QWidget* owner) -> TCF_Global_Form7* {
            auto* editor = new TCF_Dialog_Form7(owner);
            editor->setObjectName(QStringLiteral("F_ModeloDocumentoDetalheSQL"));
            queryEditor = editor;
            return editor;
        };
        // Only counts how many placement editors were made; the detail is expected to make exactly
        // one when it opens, before any button is pressed.
        e.createPlacementEditor = [this](QWidget* owner) -> TCF_Global_Form7* {
            auto* editor = new TCF_Global_Form7(owner);
            editor->setObjectName(QStringLiteral("F_ModeloDocumentoDetalheArquivo"));
            ++placementEditorsMade;
            return editor;
        };
        // Reads the file's bytes at the moment it is shown, because the temporary folder holding
        // it is removed once the screen closes. A file that cannot be opened is recorded as an
        // empty array.
        e.showPlacementEditor = [this](TCF_Global_Form7& editor, const QString& path) {
            shownPaths << path;
            shownContents << [&] {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }();
            placementEditor = &editor;
        };
        // setDetailEditors hands back the set it replaces; it is kept so the destructor can put it
        // back and later tests get the editors they had before.
        previous = setDetailEditors(e);
    }
    ~EditorDoubles() { setDetailEditors(previous); }

    // The editors that were installed before these doubles, restored on destruction.
    DetailEditors previous;
    QPointer<TCF_Global_Form7> queryEditor;
    QPointer<TCF_Global_Form7> placementEditor;
    // Incremented by every createPlacementEditor call, across every detail opened while the
    // doubles live.
    int placementEditorsMade = 0;
    // One entry per showPlacementEditor call, in order, paired index by index with shownContents.
    QStringList shownPaths;
    QList<QByteArray> shownContents;
};

// Parameterised by backend name; the list screen, session and data helpers come from
// TemplateScreens.
class TemplateDetail : public test::TemplateScreens {
protected:
    // Opens the detail on template `id` and runs `step` on it.
    void onDetail(ScriptedModal& modal, double id,
                  const std::function<void(TF_ModeloDocumentoDetalhe&)>& step)
    {
        // The step is queued before the click because B_Altera shows the detail modally and only
        // returns once it closes. Each step here ends by clicking B_Sair or B_Grava so that the
        // click can return.
        select(id);
        modal.then([step](QDialog& dlg) { step(static_cast<TF_ModeloDocumentoDetalhe&>(dlg)); });
        list_->B_Altera->Click();
    }
    static QRadioButton* kindButton(TF_ModeloDocumentoDetalhe& d, int index)
    {
        // Buttons in findChildren order, so index 0 is "Documento" and 1 is "Relatório". value()
        // yields nullptr for an index past the end.
        return d.cxDBRadioGroupTIPO->findChildren<QRadioButton*>().value(index);
    }
    // A file of the test's own.
    static QString scratchFile(const QString& name, const QByteArray& contents)
    {
        // Truncate replaces any earlier contents under the same name. A failed open is reported
        // with EXPECT rather than ASSERT, so the path is still returned.
        const QString path = QDir(test::scratchDir()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
        return path;
    }
};

TEST_P(TemplateDetail, ControlsFollowTheUserTheKindAndWhetherTheRowIsNew)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    onDetail(modal, templateId(QStringLiteral("Faturamento por estado")), [&](TF_ModeloDocumentoDetalhe& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Detalhes do Modelo Documento"));
        EXPECT_EQ(d.Label1->text(), QStringLiteral("Código"));
        EXPECT_EQ(d.Label2->text(), QStringLiteral("Descrição"));
        EXPECT_EQ(d.Label3->text(), QStringLiteral("Tipo"));
        EXPECT_EQ(d.Label4->text(), QStringLiteral("Pasta"));
        EXPECT_EQ(d.GroupBox1->title(), QStringLiteral("Modelo"));
        EXPECT_EQ(d.B_ConsultaSQL->text(), QStringLiteral("Consulta S&QL"));
        EXPECT_EQ(d.B_AnexarArquivo->text(), QStringLiteral("&Anexar Arquivo"));
        EXPECT_EQ(d.B_AbrirArquivo->text(), QStringLiteral("A&brir Arquivo"));
        EXPECT_EQ(d.cxDBRadioGroupTIPO->Items(), (QStringList{QStringLiteral("Documento"), QStringLiteral("Relatório")}));
        EXPECT_EQ(d.DBEditDESCRICAO->text(), QStringLiteral("Faturamento por estado"));
        EXPECT_EQ(d.DBTextDESCRICAO_PASTA->text(), QStringLiteral("RECIBOS"));
        // Tab order: name, kind, folder, then the buttons.
        QList<QWidget*> chain;
        const QList<QWidget*> inputs{d.DBEditDESCRICAO, kindButton(d, 0), d.DBEditID_GRUPO_DOCUMENTO_PASTA,
                                     d.B_ConsultaSQL, d.B_AnexarArquivo, d.B_AbrirArquivo};
        // Walks the focus chain from the name field, keeping each expected widget the first time
        // it appears and skipping every other widget. It stops once as many distinct widgets as
        // expected have been collected, so comparing the lists checks their order.
        for (QWidget* w = d.DBEditDESCRICAO; chain.size() < inputs.size(); w = w->nextInFocusChain())
            if (inputs.contains(w) && !chain.contains(w))
                chain << w;
        EXPECT_EQ(chain, inputs);
        // ANA holds VELTA_ADMIN. A saved report: its kind is fixed and nothing is attached.
        EXPECT_TRUE(d.B_ConsultaSQL->isVisibleTo(&d));
        EXPECT_FALSE(d.cxDBRadioGroupTIPO->isEnabled());
        EXPECT_TRUE(kindButton(d, 1)->isChecked());
        EXPECT_FALSE(d.B_AnexarArquivo->isEnabled());
        EXPECT_TRUE(d.B_AbrirArquivo->isEnabled());

        // "Novo" on the detail: a new row whose kind may be chosen.
        d.B_Novo->click();
        // The detail edits the list's own dataset, so its "Novo" shows up as Insert on
        // list_->Main_CDS.
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Insert);
        EXPECT_TRUE(d.cxDBRadioGroupTIPO->isEnabled());
        EXPECT_TRUE(kindButton(d, 0)->isChecked());
        EXPECT_TRUE(d.B_AnexarArquivo->isEnabled());
        kindButton(d, 1)->click();
        // Choosing the second button writes "R" to TIPO, and that value alone turns attaching off.
        EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("TIPO")).AsString(), QStringLiteral("R"));
        EXPECT_FALSE(d.B_AnexarArquivo->isEnabled());
        kindButton(d, 0)->click();
        EXPECT_TRUE(d.B_AnexarArquivo->isEnabled());
        dialogs.answer(QMessageBox::No);
        d.B_Sair->click();
    });
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Deseja gravar os dados alterados ?")});

    // BRUNO does not hold VELTA_ADMIN.
    login(QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    onDetail(modal, templateId(QStringLiteral("Pedidos do cliente")), [&](TF_ModeloDocumentoDetalhe& d) {
        EXPECT_FALSE(d.B_ConsultaSQL->isVisibleTo(&d));
        EXPECT_TRUE(d.B_AbrirArquivo->isVisibleTo(&d));
        d.B_Sair->click();
    });
    // Counts both openings of the detail, one before the login and one after.
    EXPECT_EQ(modal.shown(), 2);
}

TEST_P(TemplateDetail, TheFolderLookupOffersOnlyTheUsersFoldersOnce)
{
    login(QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    // Gives this user a second access row to a folder group; the exact comparison below would fail
    // if that row duplicated his folders or let in another user's.
    execute(QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO_USUARIO (ID_GRUPO_DOCUMENTO_USUARIO, "
                           "ID_GRUPO_DOCUMENTO, USUARIO) SELECT 990, ID_GRUPO_DOCUMENTO, 'BRUNO' "
                           "FROM VELTA.GRUPO_DOCUMENTO WHERE DESCRICAO = 'COMERCIAL'"));
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    onDetail(modal, templateId(QStringLiteral("Pedidos do cliente")), [&](TF_ModeloDocumentoDetalhe& d) {
        const TCorvanta& o = d.vlPesquisa1->CorvantaOptions();
        EXPECT_EQ(o.Return(), d.DBEditID_GRUPO_DOCUMENTO_PASTA);
        EXPECT_EQ(o.Description, d.DBTextDESCRICAO_PASTA);
        EXPECT_EQ(o.Operator, TOperador::Iniciado);
        EXPECT_EQ(o.MsgNotFound, QStringLiteral("Pasta Não Encontrada"));
        // Runs the lookup's own SQL, joined from its lines, on the test connection. Column 1 holds
        // the folder name and column 0 must carry the header "Código".
        db::Query q(conn(), o.SQL().join(QLatin1Char('\n')));
        q.Open();
        QStringList folders;
        while (q.next())
            folders << q.value(1).toString();
        folders.sort();
        EXPECT_EQ(folders, (QStringList{QStringLiteral("PEDIDOS"), QStringLiteral("PROPOSTAS")}));
        EXPECT_EQ(q.record().fieldName(0), QStringLiteral("Código"));
        // A typed code of one of his folders shows its name, which the row keeps.
        TCorvanta& options = d.vlPesquisa1->CorvantaOptions();
        type(d.DBEditID_GRUPO_DOCUMENTO_PASTA, QString::number(folderId(QStringLiteral("PROPOSTAS"))));
        // updateRecord pushes the typed text into the field, and ReturnExit then acts as leaving
        // the box, which runs the lookup for that code.
        d.DBEditID_GRUPO_DOCUMENTO_PASTA->updateRecord();
        options.ReturnExit(o.Return());
        EXPECT_EQ(d.DBTextDESCRICAO_PASTA->text(), QStringLiteral("PROPOSTAS"));
        EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("DESCRICAO_PASTA")).AsString(),
                  QStringLiteral("PROPOSTAS"));
        // A typed code of another user's folder is not found.
        type(d.DBEditID_GRUPO_DOCUMENTO_PASTA, QString::number(folderId(QStringLiteral("RECIBOS"))));
        d.DBEditID_GRUPO_DOCUMENTO_PASTA->updateRecord();
        options.ReturnExit(o.Return());
        EXPECT_EQ(d.DBTextDESCRICAO_PASTA->text(), QStringLiteral("Pasta Não Encontrada"));
        // A code that is not found shows the message in the label but leaves the row's folder name
        // as the last one found.
        EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("DESCRICAO_PASTA")).AsString(),
                  QStringLiteral("PROPOSTAS"));
        dialogs.answer(QMessageBox::No);
        d.B_Sair->click();
    });
    // The not-found message is also raised as a dialog, and it comes before the save prompt.
    EXPECT_EQ(dialogs.texts().first(), QStringLiteral("Pasta Não Encontrada"));
}

TEST_P(TemplateDetail, AttachingOverAFileAsksFirstAndKeepsOnlyTheFilesOwnName)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    const double contrato = templateId(QStringLiteral("Contrato de fornecimento"));
    // Read before the detail opens, to prove that the refused replacement left the stored bytes
    // alone.
    const QByteArray stored = templateValue(contrato, QStringLiteral("MODELO")).toByteArray();
    const QString other = scratchFile(QStringLiteral("aditivo.docx"), QByteArrayLiteral("PK aditivo"));
    onDetail(modal, contrato, [&](TF_ModeloDocumentoDetalhe& d) {
        EXPECT_EQ(d.DBTextNOME_ARQUIVO->text(), QStringLiteral("contrato.odt"));
        // Cancelled in the file dialog: nothing.
        dialogs.answerFile(QString());
        d.B_AnexarArquivo->click();
        // Chosen, then "Deseja substituir o arquivo existente?" answered No: nothing.
        dialogs.answerFile(other).answer(QMessageBox::No);
        d.B_AnexarArquivo->click();
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Browse);
        EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("NOME_ARQUIVO")).AsString(), QStringLiteral("contrato.odt"));
        EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("MODELO")).Value().toByteArray(), stored);
        // Answered Yes: the file's own name and its contents, saved with the row.
        dialogs.answerFile(other).answer(QMessageBox::Yes);
        d.B_AnexarArquivo->click();
        EXPECT_EQ(d.DBTextNOME_ARQUIVO->text(), QStringLiteral("aditivo.docx"));
        d.B_Grava->click();
    });
    // The first request is the open-file dialog from the cancelled attempt; its filter must offer
    // each document extension and an all-files entry.
    ASSERT_GE(dialogs.requests().size(), 4);
    const DialogRequest& open = dialogs.requests().first();
    EXPECT_EQ(open.kind, DialogRequest::OpenFile);
    for (const char* offered : {"*.odt", "*.docx", "*.doc", "*.rtf", "(*)"})
        EXPECT_TRUE(open.filter.contains(QLatin1String(offered))) << open.filter.toStdString();
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("Deseja substituir o arquivo existente?"),
                                            QStringLiteral("Deseja substituir o arquivo existente?")}));
    // Read back from the database, so these confirm that B_Grava saved the new name and contents
    // and not only the dataset.
    EXPECT_EQ(templateValue(contrato, QStringLiteral("NOME_ARQUIVO")).toString(), QStringLiteral("aditivo.docx"));
    EXPECT_EQ(templateValue(contrato, QStringLiteral("MODELO")).toByteArray(), QByteArrayLiteral("PK aditivo"));
}

TEST_P(TemplateDetail, ADocumentOpensFromAPrivateFolderUnderItsOwnNameForThePlacementEditor)
{
    EditorDoubles editors;
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    const double contrato = templateId(QStringLiteral("Contrato de fornecimento"));
    const double semArquivo = addTemplate(QStringLiteral("SEM ARQUIVO"), QStringLiteral("CONTRATOS"),
                                          QStringLiteral("D"));
    const double comPasta = addTemplate(QStringLiteral("COM PASTA"), QStringLiteral("CONTRATOS"),
                                        QStringLiteral("D"), QByteArrayLiteral("texto"),
                                        QStringLiteral("..\\..\\modelos/../minuta.rtf"));
    reread();
    QString folder;
    onDetail(modal, contrato, [&](TF_ModeloDocumentoDetalhe& d) {
        // The placement editor exists as a hidden child of the detail as soon as the detail opens.
        EXPECT_EQ(editors.placementEditorsMade, 1);
        ASSERT_NE(d.PlacementEditor(), nullptr);
        EXPECT_EQ(d.PlacementEditor()->parent(), &d);
        EXPECT_FALSE(d.PlacementEditor()->isVisible());
        // Expected paths are built as folder + name, so the folder string ends with a separator.
        folder = d.TemporaryFolder();
        d.B_AbrirArquivo->click();
        EXPECT_EQ(editors.placementEditor, d.PlacementEditor());
        d.B_Sair->click();
    });
    ASSERT_EQ(editors.shownPaths.size(), 1);
    // The document is written under its stored name and holds the stored bytes when the editor is
    // shown.
    EXPECT_EQ(editors.shownPaths.first(), folder + QStringLiteral("contrato.odt"));
    EXPECT_EQ(editors.shownContents.first(), templateValue(contrato, QStringLiteral("MODELO")).toByteArray());
    // The folder is the screen's own, inside the system's temporary folder, for its owner only.
    const QFileInfo info(QDir(folder).absolutePath());
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.absolutePath(), QDir(QDir::tempPath()).absolutePath());
    // No read or write bit for group or others may be set.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // A stored name with folders in it: only the file's own name, inside the private folder.
    onDetail(modal, comPasta, [&](TF_ModeloDocumentoDetalhe& d) {
        d.B_AbrirArquivo->click();
        d.B_Sair->click();
    });
    ASSERT_EQ(editors.shownPaths.size(), 2);
    EXPECT_EQ(editors.shownPaths.last(), folder + QStringLiteral("minuta.rtf"));
    EXPECT_EQ(editors.shownContents.last(), QByteArrayLiteral("texto"));

    // Nothing attached: the message, and no editor.
    onDetail(modal, semArquivo, [&](TF_ModeloDocumentoDetalhe& d) {
        d.B_AbrirArquivo->click();
        d.B_Sair->click();
    });
    EXPECT_EQ(editors.shownPaths.size(), 2);
    // Across all three openings the only dialog is the warning for the template with nothing
    // attached.
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("É necessário anexar o arquivo! "));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_EQ(modal.shown(), 3);

    // The screen's folder goes with the screen.
    closeList();
    // Closing the list takes the detail with it, and the folder it created is removed.
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_P(TemplateDetail, TheQueriesEditorOpensOnTheSavedRowAndNotOnARefusedOne)
{
    EditorDoubles editors;
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    double number = 0;
    QVariant savedWhenOpened;
    // First queued step: the detail opened by list_->B_Novo. The second step runs when the query
    // editor opens from inside it.
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        // Id of the new row, used by the second step to read what the database holds.
        number = list_->CurrentTemplateId();
        type(d.DBEditDESCRICAO, QStringLiteral("etiquetas"));
        // No folder yet: refused, no editor.
        d.B_ConsultaSQL->click();
        EXPECT_EQ(editors.queryEditor, nullptr);
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Insert);
        type(d.DBEditID_GRUPO_DOCUMENTO_PASTA, QString::number(folderId(QStringLiteral("PROPOSTAS"))));
        // With a folder set, the row is saved before the query editor opens. The editor's modal
        // step runs inside this click, and afterwards the row is back in Edit.
        d.B_ConsultaSQL->click();
        EXPECT_EQ(editors.queryEditor, nullptr) << "released when it closed";
        // Back in edit state: leaving asks to save.
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Edit);
        dialogs.answer(QMessageBox::No);
        d.B_Sair->click();
    });
    modal.then([&](QDialog& dlg) {
        // The query editor is owned by the detail, and by the time it opens the row is already in
        // the database.
        EXPECT_EQ(dlg.parent(), detail());
        savedWhenOpened = templateValue(number, QStringLiteral("DESCRICAO"));
    });
    list_->B_Novo->Click();
    EXPECT_EQ(modal.shownNames(), (QStringList{QStringLiteral("F_ModeloDocumentoDetalhe"),
                                               QStringLiteral("F_ModeloDocumentoDetalheSQL")}));
    // Typed as "etiquetas" but stored in upper case.
    EXPECT_EQ(savedWhenOpened.toString(), QStringLiteral("ETIQUETAS"));
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("Usuário sem permissão nesta Pasta! "),
                                            QStringLiteral("Deseja gravar os dados alterados ?")}));
}

TEST_P(TemplateDetail, ClosingTheDetailReadsTheListAgain)
{
    ScriptedModal modal;
    const double id = templateId(QStringLiteral("Pedidos do cliente"));
    // An extra row, making six, that the test then deletes behind the open detail.
    const double gone = addTemplate(QStringLiteral("PROVISORIO"), QStringLiteral("PEDIDOS"), QStringLiteral("R"));
    reread();
    EXPECT_EQ(list_->Main_CDS->RecordCount(), 6);
    onDetail(modal, id, [&](TF_ModeloDocumentoDetalhe& d) {
        execute(QStringLiteral("UPDATE VELTA.MODELO_DOCUMENTO SET DESCRICAO = 'PEDIDOS POR CLIENTE' "
                               "WHERE ID_MODELO_DOCUMENTO = :ID"),
                {{QStringLiteral("ID"), id}});
        execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO WHERE ID_MODELO_DOCUMENTO = :ID"),
                {{QStringLiteral("ID"), gone}});
        d.B_Sair->click();
    });
    // The list reflects the delete and the update made while the detail was open, so it was read
    // again on closing and not just kept.
    EXPECT_EQ(list_->Main_CDS->RecordCount(), 5);
    EXPECT_EQ(list_->CurrentTemplateId(), id) << "the list stays on the same template";
    EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
              QStringLiteral("PEDIDOS POR CLIENTE"));
}

// Runs every test once for each name from test::backends(), with that name as the test's suffix.
INSTANTIATE_TEST_SUITE_P(Backends, TemplateDetail, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
