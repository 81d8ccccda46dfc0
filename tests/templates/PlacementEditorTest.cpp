// The field placement editor over the in-process office double, on every backend: the screen,
// opening the document, the field list from the template's first data query and its test
// values, dragging, saving and closing into the template row, and the suite's failures.
#include "TemplateScreens.h"

#include "support/FakeOfficeSuite.h"
#include "templates/DetailEditors.h"
#include "templates/F_ModeloDocumentoDetalheArquivo.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

using namespace velta;

namespace {

// The caption that every message the editor raises in these tests carries.
const QString kWarning = QStringLiteral(".:: Advertência ::.");
// The starting content of both the stored template and the file on disk. The double reads files as
// plain text, so placed fields show up as a prefix of this text.
const QString kOriginal = QStringLiteral("Contrato de locação.");

// Each test gets a template row selected in the list and a file contrato.odt holding kOriginal.
// The editor itself is only built when the test calls open(). The suite runs once per backend
// name.
class PlacementEditor : public test::TemplateScreens {
protected:
    void SetUp() override
    {
        TemplateScreens::SetUp();
        // Stops here when the base SetUp failed, so no template is added to a database that may
        // not be usable.
        if (HasFatalFailure())
            return;
        id_ = addTemplate(QStringLiteral("Contrato de teste"), QStringLiteral("CONTRATOS"),
                          QStringLiteral("D"), kOriginal.toUtf8(), QStringLiteral("contrato.odt"));
        // The list is reread so the new row can be selected. The editor's result lands in the
        // selected row's MODELO field, which modelo() reads.
        reread();
        select(id_);
        setDocument(QStringLiteral("contrato.odt"));
    }
    void TearDown() override
    {
        // editor_ is a QPointer, so data() is null when the editor is already gone, and delete
        // then does nothing. It is deleted before the base tears down the list that open() makes
        // its owner.
        delete editor_.data();
        TemplateScreens::TearDown();
    }

    // The document the editor opens: a text file of that name holding kOriginal (the double
    // reads documents as plain text).
    void setDocument(const QString& name)
    {
        // scratchDir() gives a new folder on every call, so a second setDocument in one test never
        // overwrites the earlier file.
        path_ = QDir(test::scratchDir()).filePath(name);
        QFile f(path_);
        // An ASSERT in a void helper returns only from the helper; the test itself goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOriginal.toUtf8());
    }
    QString fileText() const
    {
        QFile f(path_);
        // An unreadable file gives an empty string, so comparisons with kOriginal fail instead of
        // throwing.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void addParam(const QString& name, const QString& tipo, const QString& valorDefault = {})
    {
        // added_ counts the parameters added so far. Ids are id_ * 100 + count, so template 3's
        // second parameter gets id 302, and ORDEM keeps the order of adding.
        ++added_;
        // An empty default is written as a typed null QString variant, so VALOR_DEFAULT is NULL
        // rather than an empty string.
        execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO (ID_MODELO_DOCUMENTO_PARAMETRO, "
                               "ID_MODELO_DOCUMENTO, NOME, TIPO, VALOR_DEFAULT, ORDEM) "
                               "VALUES (:P, :ID, :N, :T, :V, :O)"),
                {{QStringLiteral("P"), id_ * 100 + added_},
                 {QStringLiteral("ID"), id_},
                 {QStringLiteral("N"), name},
                 {QStringLiteral("T"), tipo},
                 {QStringLiteral("V"), valorDefault.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                              : QVariant(valorDefault)},
                 {QStringLiteral("O"), added_}});
    }

    // A new editor owned by the list, over a fresh double (arranged by `arrange`), shown on the
    // document.
    TF_ModeloDocumentoDetalheArquivo& open(const std::function<void(FakeOfficeSuite&)>& arrange = {})
    {
        // The double is made first so that arrange can set its flags or failing calls before the
        // editor talks to it. fake_ keeps a raw pointer after ownership moves to the editor.
        auto fake = std::make_unique<FakeOfficeSuite>();
        if (arrange)
            arrange(*fake);
        fake_ = fake.get();
        // Deleting a previous editor is the caller's job; this only replaces editor_.
        editor_ = new TF_ModeloDocumentoDetalheArquivo(list_, std::move(fake));
        // The path must be set before show(), since showing is what opens the document and builds
        // the field list.
        editor_->setDocumentPath(path_);
        editor_->show();
        return *editor_;
    }
    QStringList fields() const
    {
        QStringList out;
        for (int i = 0; i < editor_->ListBox1->count(); ++i)
            out << editor_->ListBox1->item(i)->text();
        return out;
    }
    // Drags the line of the list that reads `placeholder` out of the editor.
    void drag(const QString& placeholder)
    {
        // Exactly one list line must match. A missing or doubled placeholder stops the helper
        // before any drag starts.
        const auto items = editor_->ListBox1->findItems(placeholder, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << placeholder.toStdString();
        editor_->ListBox1->setCurrentItem(items.first());
        // The drag is started and ended directly with no drop target (nullptr), as a drag that
        // ends outside the editor arrives.
        editor_->ListBox1StartDrag(editor_->ListBox1);
        editor_->ListBox1EndDrag(editor_->ListBox1, nullptr);
    }
    QByteArray modelo() const
    {
        // Reads the list dataset's current row in memory, before any Post or ApplyUpdates.
        return list_->Main_CDS->FieldByName(QStringLiteral("MODELO")).Value().toByteArray();
    }
    QString documentText() const { return fake_->text(editor_->OpenOfficeDocument()); }

    double id_ = 0;
    QString path_;
    // Answers and records the messages the editor raises; tests check them through requests(),
    // last() and texts().
    ScriptedDialogs dialogs_;
    FakeOfficeSuite* fake_ = nullptr;
    // Becomes null when the editor is deleted, which TearDown and the delete-then-open steps rely
    // on.
    QPointer<TF_ModeloDocumentoDetalheArquivo> editor_;
};

} // namespace

TEST_P(PlacementEditor, TheScreenItsTextsAndHints)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 1 AS NOME"));
    auto& e = open();
    EXPECT_EQ(e.objectName(), QStringLiteral("F_ModeloDocumentoDetalheArquivo"));
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Variáveis do Documento"));
    // The editor's fixed size, window flag and texts are checked exactly.
    EXPECT_EQ(e.size(), QSize(522, 266));
    EXPECT_TRUE(e.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(e.Label1->text(), QStringLiteral("Campos"));
    EXPECT_EQ(e.Label4->text(),
              QStringLiteral("OBS: Posicione o cursor no documento, selecione o campo e arraste-o. \n"
                             "Saia/Feche/Salve o documento pelos botões abaixo."));
    EXPECT_TRUE(e.Label4->font().bold());
    EXPECT_TRUE(e.Label4->wordWrap());
    EXPECT_TRUE(e.Label4->alignment().testFlag(Qt::AlignHCenter));
    const QList<std::tuple<QPushButton*, QString, QString>> buttons = {
        {e.btnFecharSalvar, QStringLiteral("Salvar e Fechar"), QStringLiteral("Salva e Fecha o Documento ativo")},
        {e.btnSalvar, QStringLiteral("Salvar Apenas"), QStringLiteral("Salva e permanece com o Documento ativo aberto")},
        {e.btnSair, QStringLiteral("Sair Sem Salvar"),
         QStringLiteral("Fecha o Documento Ativo cancelando as últimas alterações")},
    };
    for (const auto& [button, caption, hint] : buttons) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->toolTip(), hint);
        EXPECT_TRUE(button->isVisible());
    }
    EXPECT_TRUE(e.ListBox1->dragEnabled());
    bool accept = true;
    // Both handlers are given accept = true and must turn it false, so nothing can be dropped on
    // the editor or back on its own list.
    e.FormDragOver(&e, e.ListBox1, accept);
    EXPECT_FALSE(accept);
    accept = true;
    e.ListBox1DragOver(e.ListBox1, e.ListBox1, accept);
    EXPECT_FALSE(accept);
}

TEST_P(PlacementEditor, OpensTheDocumentInANewVisibleWindowAndListsTheFirstDataQuerysFields)
{
    // A lookup query (fourth argument 1) comes first, and ITENS hangs off the master CONTRATO.
    // Only CONTRATO, the first data query, may supply the fields.
    addQuery(id_, QStringLiteral("PESQUISA_CLIENTE"), QStringLiteral("SELECT 1 AS CODIGO"), 1);
    const double master = addQuery(id_, QStringLiteral("CONTRATO"),
                                   QStringLiteral("SELECT 'Ana' AS NOME, 10 AS VALOR FROM VELTA.MODELO_DOCUMENTO"));
    addQuery(id_, QStringLiteral("ITENS"), QStringLiteral("SELECT 1 AS ITEM"), 0, master);
    auto& e = open();

    EXPECT_TRUE(dialogs_.requests().isEmpty()) << dialogs_.texts().join('|').toStdString();
    // Column names come back wrapped in << >>, in the query's column order.
    EXPECT_EQ(fields(), (QStringList{QStringLiteral("<<NOME>>"), QStringLiteral("<<VALOR>>")}));
    EXPECT_TRUE(e.ListBox1->isEnabled());
    EXPECT_EQ(e.Suite(), QStringLiteral("OPENOFFICE"));
    ASSERT_TRUE(e.OpenOfficeDocument());
    EXPECT_EQ(fake_->path(e.OpenOfficeDocument()), path_);
    EXPECT_FALSE(fake_->isHidden(e.OpenOfficeDocument()));
    // The load is logged as the file's fully encoded URL, then '|' and its options; here no
    // options follow.
    EXPECT_TRUE(fake_->calls.contains(QStringLiteral("OpenOfficeLoad %1|")
                                          .arg(QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded))))
        << fake_->calls.join('\n').toStdString();

    // The module's windows make way for the office window while the editor stays.
    EXPECT_TRUE(list_->isMinimized());
    EXPECT_FALSE(e.isMinimized());
    EXPECT_TRUE(e.isVisible());

    // Shown again, the work starts anew: the office is asked again, the list rebuilt.
    e.btnSair->click();
    // Leaving restores the list window that opening had minimized.
    EXPECT_FALSE(list_->isMinimized());
    const int probes = fake_->probes;
    e.show();
    // The probe counter rising shows that showing again asked the office again.
    EXPECT_GT(fake_->probes, probes);
    EXPECT_EQ(fields().size(), 2);
    // Leaving disposed of the first document (the count is 0 right after btnSair), so showing
    // again leaves exactly one open.
    EXPECT_EQ(fake_->openDocumentCount(), 1);
}

TEST_P(PlacementEditor, MarkersRunWithTheTestValuesOfTheirParameterRowsByWholeName)
{
    addQuery(id_, QStringLiteral("CONTRATO"),
             QStringLiteral("SELECT CAST(:NUMERO AS NUMERIC) AS NUMERO, CAST(:DIA AS VARCHAR(30)) AS DIA, "
                            "CAST(:texto AS VARCHAR(10)) AS TEXTO, CAST(:VALOR AS VARCHAR(10)) AS VALOR, "
                            "CAST(:DATA AS VARCHAR(30)) AS DATA"));
    // DATA_INICIAL comes first and begins like DATA: it must not stand in for it.
    addParam(QStringLiteral("DATA_INICIAL"), QStringLiteral("Caracter"), QStringLiteral("errado"));
    addParam(QStringLiteral("numero"), QStringLiteral("Numérico"));
    addParam(QStringLiteral("DIA"), QStringLiteral("Data"));
    // The row name "TEXTO " has a trailing space and a different case from the marker :texto, yet
    // it must still supply that marker's test value.
    addParam(QStringLiteral("TEXTO "), QStringLiteral("Caracter"));
    addParam(QStringLiteral("VALOR"), QStringLiteral("Numérico"), QStringLiteral("7"));
    addParam(QStringLiteral("DATA"), QStringLiteral("Data"));
    auto& e = open();

    EXPECT_TRUE(dialogs_.requests().isEmpty()) << dialogs_.texts().join('|').toStdString();
    EXPECT_EQ(fields().size(), 5);
    const db::ParamSet& p = e.CommandParameters();
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // Test values by type: Numérico with no default gives Float 0.0, Data gives today at midnight,
    // and Caracter with no default gives one space. A default (VALOR's "7") is passed as a String
    // whatever the row's type. Each parameter keeps the marker's spelling, for example texto.
    const QList<std::tuple<QString, db::ParamType, QVariant>> expected = {
        {QStringLiteral("NUMERO"), db::ParamType::Float, 0.0},
        {QStringLiteral("DIA"), db::ParamType::DateTime, today},
        {QStringLiteral("texto"), db::ParamType::String, QStringLiteral(" ")},
        {QStringLiteral("VALOR"), db::ParamType::String, QStringLiteral("7")},
        {QStringLiteral("DATA"), db::ParamType::DateTime, today},
    };
    // Five parameters for five markers: DATA_INICIAL has no marker of its own, so it adds none.
    ASSERT_EQ(p.Count(), expected.size());
    for (const auto& [name, type, value] : expected) {
        const db::Param* param = p.FindParam(name);
        ASSERT_TRUE(param) << name.toStdString();
        EXPECT_EQ(param->DataType(), type) << name.toStdString();
        EXPECT_EQ(param->Value(), value) << name.toStdString();
    }
}

TEST_P(PlacementEditor, AQueryThatDoesNotRunLeavesTheListDisabledAndSaysSo)
{
    struct Case {
        const char* what;
        QString sql;
        QString paramName, paramTipo;
    };
    const QList<Case> cases = {
        {"a marker without a parameter row", QStringLiteral("SELECT :SEM_LINHA AS A"), {}, {}},
        {"a list parameter, which has no test value", QStringLiteral("SELECT :LISTA AS A"),
         QStringLiteral("LISTA"), QStringLiteral("Lista de Valores")},
        {"a text that is no SQL", QStringLiteral("SELEC NOME FRM CLIENTE"), {}, {}},
        {"a statement that writes", QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO"), {}, {}},
    };
    const int templates = scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO")).toInt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no query and no parameter rows for the template, so rows from an
        // earlier case cannot answer a marker.
        execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE ID_MODELO_DOCUMENTO = :ID"),
                {{QStringLiteral("ID"), id_}});
        execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO_PARAMETRO WHERE ID_MODELO_DOCUMENTO = :ID"),
                {{QStringLiteral("ID"), id_}});
        addQuery(id_, QStringLiteral("CONTRATO"), c.sql);
        if (!c.paramName.isEmpty())
            addParam(c.paramName, c.paramTipo);
        bool listShownAtMessage = false;
        // Runs while the message is up and records whether the list window had been restored by
        // then.
        dialogs_.onRequest = [&](const DialogRequest&) { listShownAtMessage = !list_->isMinimized(); };
        dialogs_.clear();
        // The previous case's editor is deleted so that open() builds one that reads this case's
        // query.
        delete editor_.data();
        auto& e = open();
        ASSERT_EQ(dialogs_.requests().size(), 1);
        EXPECT_EQ(dialogs_.last().text, QStringLiteral("Comando(SQL) Inválido\nImpossível capturar "
                                                       "variáveis de substituição."));
        EXPECT_EQ(dialogs_.last().caption, kWarning);
        EXPECT_EQ(dialogs_.last().icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs_.last().buttons, MsgButtons(QMessageBox::Ok));
        EXPECT_FALSE(e.ListBox1->isEnabled());
        EXPECT_EQ(e.ListBox1->count(), 0);
        // The application is back for the message, and stays back.
        EXPECT_TRUE(listShownAtMessage);
        EXPECT_FALSE(list_->isMinimized());
        // The document is open all the same.
        EXPECT_TRUE(e.OpenOfficeDocument());
        // Leaving closes the document so the next case opens it afresh.
        e.btnSair->click();
    }
    // The DELETE case must not have run: the template count is unchanged.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO")).toInt(), templates);
}

TEST_P(PlacementEditor, WithoutADataQueryTheListIsDisabledAndTheWindowsMakeWayAgain)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const QList<Case> cases = {
        {"no query", [] {}},
        {"only a lookup query", [&] { addQuery(id_, QStringLiteral("PESQUISA"), QStringLiteral("SELECT 1 AS A"), 1); }},
        {"a data query without SQL", [&] { addQuery(id_, QStringLiteral("VAZIA"), QString()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE ID_MODELO_DOCUMENTO = :ID"),
                {{QStringLiteral("ID"), id_}});
        c.arrange();
        bool listShownAtMessage = false;
        dialogs_.onRequest = [&](const DialogRequest&) { listShownAtMessage = !list_->isMinimized(); };
        dialogs_.clear();
        delete editor_.data();
        auto& e = open();
        ASSERT_EQ(dialogs_.requests().size(), 1);
        EXPECT_EQ(dialogs_.last().text, QStringLiteral("Nenhuma consulta(SQL) encontrada!"));
        EXPECT_EQ(dialogs_.last().caption, kWarning);
        EXPECT_EQ(dialogs_.last().icon, QMessageBox::Critical);
        EXPECT_FALSE(e.ListBox1->isEnabled());
        EXPECT_TRUE(listShownAtMessage);
        // Unlike a query that fails to run, here the list goes back to minimized after the
        // message, so the windows make way for the office again.
        EXPECT_TRUE(list_->isMinimized());
        EXPECT_FALSE(e.isMinimized());
        e.btnSair->click();
        EXPECT_FALSE(list_->isMinimized());
    }
}

TEST_P(PlacementEditor, ADraggedPlaceholderGoesToTheClipboardAndToTheDocumentsCursor)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME, 'Recife' AS CIDADE"));
    open();
    // Preset so the test can show that the drag replaced the clipboard text.
    QGuiApplication::clipboard()->setText(QStringLiteral("outra coisa"));
    drag(QStringLiteral("<<CIDADE>>"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<<CIDADE>>"));
    drag(QStringLiteral("<<NOME>>"));
    // The insertions are expected in drag order, both ahead of the original text, so each one
    // lands after the previous one.
    EXPECT_EQ(documentText(), QStringLiteral("<<CIDADE>><<NOME>>") + kOriginal);
    EXPECT_EQ(fake_->operations().count(QStringLiteral("OpenOfficeInsertText")), 2);
    // Inserting changes only the open document; the file stays as written until a save.
    EXPECT_EQ(fileText(), kOriginal) << "nothing saved yet";
}

TEST_P(PlacementEditor, WithNoSuiteADragInsertsNothing)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME"));
    // The office does not answer when asked whether it is there: the suite is "NENHUM", and
    // the editor still tries to open the document in it.
    auto& e = open([](FakeOfficeSuite& f) { f.failing << QStringLiteral("ProbeOpenOffice"); });
    // A failed probe gives the suite NENHUM, yet a document is still opened in the double.
    EXPECT_EQ(e.Suite(), QStringLiteral("NENHUM"));
    ASSERT_TRUE(e.OpenOfficeDocument());
    drag(QStringLiteral("<<NOME>>"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<<NOME>>"));
    // The clipboard still takes the placeholder, but with NENHUM nothing reaches the document.
    EXPECT_EQ(documentText(), kOriginal);
    EXPECT_FALSE(fake_->operations().contains(QStringLiteral("OpenOfficeInsertText")));
}

TEST_P(PlacementEditor, SairSemSalvarStoresTheFileAsLastSavedAndStillEditsTheRow)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME, 'Recife' AS CIDADE"));
    // The row starts in Browse, so Edit after leaving shows that the editor put the row into edit.
    ASSERT_EQ(list_->Main_CDS->State(), db::DataSetState::Browse);

    // Never saved: the content written at opening.
    auto& e = open();
    drag(QStringLiteral("<<NOME>>"));
    e.btnSair->click();
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(fake_->openDocumentCount(), 0);
    // Never saved: MODELO takes the file as written at opening, and the dragged field is lost.
    EXPECT_EQ(QString::fromUtf8(modelo()), kOriginal);
    EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Edit);
    EXPECT_FALSE(list_->isMinimized());
    EXPECT_FALSE(fake_->operations().contains(QStringLiteral("OpenOfficeStore")));

    // Saved once, changed again: the saved content.
    e.show();
    drag(QStringLiteral("<<NOME>>"));
    e.btnSalvar->click();
    drag(QStringLiteral("<<CIDADE>>"));
    e.btnSair->click();
    // Only the first drag was saved; the CIDADE drag after the save is lost on leaving.
    EXPECT_EQ(QString::fromUtf8(modelo()), QStringLiteral("<<NOME>>") + kOriginal);
    EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Edit);
    EXPECT_TRUE(dialogs_.requests().isEmpty()) << dialogs_.texts().join('|').toStdString();
}

TEST_P(PlacementEditor, SalvarApenasSavesEachTimeOverTheSameFileAndStaysOpen)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME"));
    auto& e = open();
    QStringList statuses;
    // Captures the label while each store runs, to check the status text shown during saving.
    fake_->onCall = [&](const QString& op) {
        if (op == QLatin1String("OpenOfficeStore"))
            statuses << e.Label4->text();
    };
    drag(QStringLiteral("<<NOME>>"));
    e.btnSalvar->click();
    EXPECT_EQ(fileText(), QStringLiteral("<<NOME>>") + kOriginal);
    drag(QStringLiteral("<<NOME>>"));
    e.btnSalvar->click();
    EXPECT_EQ(fileText(), QStringLiteral("<<NOME>><<NOME>>") + kOriginal);

    const QString url = QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded);
    // Both saves go to the same URL with writer8, the filter an .odt file is saved with.
    EXPECT_EQ(fake_->calls.filter(QStringLiteral("OpenOfficeStore")),
              (QStringList{QStringLiteral("OpenOfficeStore %1|FilterName=writer8").arg(url),
                           QStringLiteral("OpenOfficeStore %1|FilterName=writer8").arg(url)}));
    // SavingText is shown during each store, and InstructionsText comes back after it.
    EXPECT_EQ(statuses, (QStringList{e.SavingText(), e.SavingText()}));
    EXPECT_EQ(e.Label4->text(), e.InstructionsText());
    EXPECT_TRUE(e.isVisible());
    EXPECT_TRUE(fake_->isOpen(e.OpenOfficeDocument()));
    // Saving alone leaves the row untouched; only closing writes MODELO and starts an edit.
    EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Browse) << "the row changes only on closing";
}

TEST_P(PlacementEditor, SalvarEFecharSavesThenStoresTheSavedFileInTheRow)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME"));
    auto& e = open();
    drag(QStringLiteral("<<NOME>>"));
    e.btnFecharSalvar->click();
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(QString::fromUtf8(modelo()), QStringLiteral("<<NOME>>") + kOriginal);
    EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Edit);
    const QStringList ops = fake_->operations();
    ASSERT_TRUE(ops.contains(QStringLiteral("OpenOfficeStore")));
    // The store comes before the last dispose, so the document is saved before it is closed.
    EXPECT_LT(ops.indexOf(QStringLiteral("OpenOfficeStore")), ops.lastIndexOf(QStringLiteral("OpenOfficeDispose")));
    EXPECT_FALSE(list_->isMinimized());

    // Saved by the detail's way: the row reaches the database with the new document.
    list_->Main_CDS->Post();
    EXPECT_EQ(list_->Main_CDS->ApplyUpdates(0), 0);
    EXPECT_EQ(QString::fromUtf8(templateValue(id_, QStringLiteral("MODELO")).toByteArray()),
              QStringLiteral("<<NOME>>") + kOriginal);
}

TEST_P(PlacementEditor, TheDocumentIsSavedInTheFormatItWasOpenedIn)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("contrato.odt"), QStringLiteral("writer8")},
        {QStringLiteral("CONTRATO.DOCX"), QStringLiteral("MS Word 2007 XML")},
        {QStringLiteral("contrato.doc"), QStringLiteral("MS Word 97")},
        {QStringLiteral("contrato.rtf"), QStringLiteral("Rich Text Format")},
    };
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME"));
    // The filter follows the extension regardless of its case, as CONTRATO.DOCX shows.
    for (const auto& [name, filter] : cases) {
        SCOPED_TRACE(name.toStdString());
        // Each case writes its file into a new scratch folder, and a new editor opens it.
        setDocument(name);
        delete editor_.data();
        auto& e = open();
        e.btnSalvar->click();
        EXPECT_EQ(fake_->storeFilter, filter);
        // The static SaveFilterName must give the same filter that the save used.
        EXPECT_EQ(TF_ModeloDocumentoDetalheArquivo::SaveFilterName(path_), filter);
    }
    // What the office says it read the file with comes first; an unknown kind of file keeps
    // the office's own format.
    EXPECT_EQ(TF_ModeloDocumentoDetalheArquivo::SaveFilterName(QStringLiteral("contrato.doc"),
                                                               QStringLiteral("MS Word 2007 XML")),
              QStringLiteral("MS Word 2007 XML"));
    // A name with no extension falls back to writer8.
    EXPECT_EQ(TF_ModeloDocumentoDetalheArquivo::SaveFilterName(QStringLiteral("contrato")),
              QStringLiteral("writer8"));
}

TEST_P(PlacementEditor, WhenTheOfficeDoesNotStartTheEditorSaysSoAndStaysUsable)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME"));
    // With OpenOffice missing and Word not installed, the suite is NENHUM and a single warning is
    // raised.
    auto& e = open([](FakeOfficeSuite& f) { f.openOfficeInstalled = false; });
    EXPECT_EQ(e.Suite(), QStringLiteral("NENHUM"));
    ASSERT_EQ(dialogs_.requests().size(), 1);
    EXPECT_EQ(dialogs_.last().text,
              QStringLiteral("Não foi possível iniciar o OpenOffice.\nVerifique se este software está instalado!"));
    EXPECT_EQ(dialogs_.last().caption, kWarning);
    EXPECT_EQ(dialogs_.last().icon, QMessageBox::Warning);
    // The field list is there all the same; dragging inserts nothing, saving has nothing to save.
    EXPECT_EQ(fields(), QStringList{QStringLiteral("<<NOME>>")});
    EXPECT_TRUE(e.ListBox1->isEnabled());
    drag(QStringLiteral("<<NOME>>"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<<NOME>>"));
    e.btnSalvar->click();
    EXPECT_EQ(dialogs_.last().text, QStringLiteral("Nenhum Documento foi aberto para ser salvo."));
    EXPECT_EQ(dialogs_.last().icon, QMessageBox::Warning);
    EXPECT_FALSE(fake_->operations().contains(QStringLiteral("OpenOfficeInsertText")));
    // Nothing can be lost, so "Salvar e Fechar" closes; the row takes the file as it was.
    e.btnFecharSalvar->click();
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(QString::fromUtf8(modelo()), kOriginal);
    EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Edit);
}

TEST_P(PlacementEditor, FailuresToOpenOrSaveAreReportedAndASaveThatFailedKeepsTheDocumentOpen)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME"));
    // When the load fails the editor warns and has no document, but the fields are still listed.
    auto& refused = open([](FakeOfficeSuite& f) { f.failing << QStringLiteral("OpenOfficeLoad"); });
    EXPECT_EQ(dialogs_.texts(), QStringList{QStringLiteral("Não foi possível acessar o modelo do OpenOffice.")});
    EXPECT_EQ(dialogs_.last().icon, QMessageBox::Warning);
    EXPECT_FALSE(refused.OpenOfficeDocument());
    EXPECT_EQ(fields(), QStringList{QStringLiteral("<<NOME>>")});
    refused.btnSair->click();
    // Cancels the edit that leaving started, so the second editor begins in Browse. The Browse
    // check at the end then shows that the failed save left the row alone.
    list_->Main_CDS->Cancel();

    dialogs_.clear();
    delete editor_.data();
    auto& e = open([](FakeOfficeSuite& f) { f.failing << QStringLiteral("OpenOfficeStore"); });
    drag(QStringLiteral("<<NOME>>"));
    e.btnFecharSalvar->click();
    EXPECT_EQ(dialogs_.texts(), QStringList{QStringLiteral("Não foi possível Salvar o Documento.")});
    EXPECT_EQ(dialogs_.last().caption, kWarning);
    EXPECT_EQ(e.Label4->text(), e.InstructionsText());
    // A failed save keeps the window and the document open instead of closing.
    EXPECT_TRUE(e.isVisible()) << "the unsaved changes are still in the office";
    EXPECT_TRUE(fake_->isOpen(e.OpenOfficeDocument()));
    EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Browse);
}

TEST_P(PlacementEditor, WithWordTheDocumentIsTypedIntoSavedAndQuit)
{
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME"));
    // With Word installed it becomes the suite. Fields are typed in, the document is saved with
    // SaveAs to the same path, and Word is quit on closing.
    auto& e = open([](FakeOfficeSuite& f) { f.wordInstalled = true; });
    EXPECT_EQ(e.Suite(), QStringLiteral("WORD"));
    ASSERT_TRUE(e.WordDocument());
    EXPECT_EQ(fake_->path(e.WordDocument()), path_);
    EXPECT_TRUE(fake_->wordVisible);
    drag(QStringLiteral("<<NOME>>"));
    EXPECT_TRUE(fake_->calls.contains(QStringLiteral("WordTypeText <<NOME>>")));
    e.btnFecharSalvar->click();
    EXPECT_TRUE(fake_->calls.contains(QStringLiteral("WordSaveAs ") + path_));
    // Closing quits Word as well as saving the document.
    EXPECT_FALSE(fake_->WordStarted());
    EXPECT_EQ(QString::fromUtf8(modelo()), QStringLiteral("<<NOME>>") + kOriginal);
    EXPECT_TRUE(dialogs_.requests().isEmpty()) << dialogs_.texts().join('|').toStdString();
}

TEST_P(PlacementEditor, TheDetailMakesTheEditorOnceAndOpensItOnTheStoredDocument)
{
    FakeOfficeSuite* fake = nullptr;
    // The detail builds its editor through this factory; the lambda keeps a pointer to the double
    // it hands out.
    SetOfficeSuiteFactory([&] {
        auto f = std::make_unique<FakeOfficeSuite>();
        fake = f.get();
        return f;
    });
    addQuery(id_, QStringLiteral("CONTRATO"), QStringLiteral("SELECT 'Ana' AS NOME"));
    // Answers the detail dialog that B_Altera opens modally. The lambda runs while the dialog is
    // open.
    ScriptedModal modal;
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        auto* editor = qobject_cast<TF_ModeloDocumentoDetalheArquivo*>(d.PlacementEditor());
        ASSERT_TRUE(editor);
        // The editor already exists, hidden, before the button is pressed.
        EXPECT_FALSE(editor->isVisible());
        d.B_AbrirArquivo->click();
        ASSERT_TRUE(editor->isVisible());
        ASSERT_TRUE(fake);
        // The editor opens the detail's copy of the stored document, which holds kOriginal.
        EXPECT_EQ(editor->DocumentPath(), d.DocumentPath());
        EXPECT_EQ(fake->text(editor->OpenOfficeDocument()), kOriginal);
        EXPECT_TRUE(d.isMinimized());
        EXPECT_TRUE(list_->isMinimized());
        // Hands the editor and the double to the fixture so that drag() and modelo() work on them.
        editor_ = editor;
        fake_ = fake;
        drag(QStringLiteral("<<NOME>>"));
        editor->btnFecharSalvar->click();
        EXPECT_FALSE(d.isMinimized());
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Edit);
        EXPECT_EQ(QString::fromUtf8(modelo()), QStringLiteral("<<NOME>>") + kOriginal);
        // Opened again: the same editor on the stored document as it now stands.
        d.B_AbrirArquivo->click();
        // Opening again reuses the same editor, now on the stored document with the field in it.
        EXPECT_EQ(qobject_cast<TF_ModeloDocumentoDetalheArquivo*>(d.PlacementEditor()), editor);
        EXPECT_EQ(fake->text(editor->OpenOfficeDocument()), QStringLiteral("<<NOME>>") + kOriginal);
        editor->btnSair->click();
        // Saving the detail closes the dialog and ends the modal run.
        d.B_Grava->click();
    });
    // Returns once the modal detail has closed.
    list_->B_Altera->Click();
    // Clears the factory installed above so it does not outlive this test and its captured
    // pointer.
    SetOfficeSuiteFactory({});
    EXPECT_EQ(QString::fromUtf8(templateValue(id_, QStringLiteral("MODELO")).toByteArray()),
              QStringLiteral("<<NOME>>") + kOriginal);
    EXPECT_TRUE(dialogs_.requests().isEmpty()) << dialogs_.texts().join('|').toStdString();
}

// One run per backend that test::backends() lists, each named after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, PlacementEditor, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });
