// Document templates on the printing screen and without screens, on the in-process office
// double, over a demo database on every backend: template row -> query preparation -> copies
// filled per record -> shown, printed or written to files, with the messages the user sees.
#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/print/CF_Print_Form7.h"
#include "printing/HeadlessPrint.h"
#include "printing/OfficeDocuments.h"
#include "session/Global_Library.h"
#include "support/DemoDbTest.h"
#include "support/FakeOfficeSuite.h"
#include "support/FillCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace velta;

namespace {

// Each placeholder tests one rule: <<CLIENTE_NOME>> and <<Cliente_Nome>> differ only in case,
// <<OBS>> meets a NULL field, and <<ID_PEDIDO>> and <<UF>> exist only in the detail and lookup
// queries, which the tests expect to stay unfilled.
const QString kContract = QStringLiteral(
    "Contrato de <<CLIENTE_NOME>> (<<Cliente_Nome>>) em <<CIDADE>>; obs: <<OBS>>; "
    "pedido <<ID_PEDIDO>>; estado <<UF>>.");

// Three customers, a null field, a lowercase field name.
const QString kThreeCustomers = QStringLiteral(
    "SELECT C.ID_CLIENTE, C.NOME AS cliente_nome, C.CIDADE, NULL AS OBS FROM VELTA.CLIENTE C "
    "WHERE C.ID_CLIENTE <= :ATE ORDER BY C.ID_CLIENTE");

// The dialogs must show these texts exactly, including the bare \r and the \r\n line breaks, which
// differ between messages.
const QString kNoSuite = QStringLiteral(
    "Não existe nenhum Software necessário para visualizar o documento!\r"
    "Verifique a instalação do Microsoft Office ou OpenOffice");
const QString kCannotStartOpenOffice = QStringLiteral(
    "Não foi possível iniciar o OpenOffice.\r\nVerifique se este software está instalado!");
const QString kCannotStartWord = QStringLiteral(
    "Não foi possível iniciar o Microsoft Word.\r\nVerifique se este software está instalado!");
const QString kOpenOfficeTemplate = QStringLiteral(
    "Não foi possível acessar o modelo do OpenOffice.\r\nVerifique se existe layout do modelo "
    "cadastrado ou se o mesmo não está sendo visualizado!");
const QString kWordTemplate = QStringLiteral(
    "Não foi possível acessar o modelo do Microsoft Word.\r\nVerifique se existe layout do modelo "
    "cadastrado ou se o mesmo não está sendo visualizado!");
// Shown at the end of a run, including runs with no copies and runs that first showed a warning.
const QString kDone = QStringLiteral("Processo Concluído!");

// One row of the template's query table as addDocument stores it; the lookup query below sets
// pesquisa to 1.
struct QueryDef {
    QString name;
    QString sql;
    QString master = {}; // name of the master query, or empty
    int pesquisa = 0;
};

// First column of the first row on the global connection, or an invalid QVariant when the query
// returns no rows.
QVariant scalar(const QString& sql)
{
    db::Query q(*Global_Library->DBXConnection, sql);
    q.Open();
    return q.next() ? q.value(0) : QVariant();
}

QString customerName(int id)
{
    return scalar(QStringLiteral("SELECT NOME FROM VELTA.CLIENTE WHERE ID_CLIENTE = %1").arg(id)).toString();
}

// A missing file reads as the marker <missing>, so a failed comparison shows that instead of an
// empty string.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// Runs once per demo database backend; each test adds its own templates and builds the screen
// objects through screen().
class OfficeDocumentsTest : public test::DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // Named because each run receives one of these buttons as its sender.
        B_Visualiza.setObjectName(QStringLiteral("B_Visualiza"));
        B_Imprime.setObjectName(QStringLiteral("B_Imprime"));
    }
    void TearDown() override
    {
        // Destroys the screen objects, documents first and query preparation last, before the base
        // fixture's TearDown runs.
        docs_.reset();
        run_.reset();
        row_.reset();
        prep_.reset();
        DemoDbTest::TearDown();
    }

    // A document template of the test's own with a parameter ATE (Numérico, default 3).
    double addDocument(const QList<QueryDef>& queries, const QString& fileName = QStringLiteral("contrato.doc"),
                       const QByteArray& contents = kContract.toUtf8())
    {
        // Template ids start at 901 and rise with each call in a test, so the second addDocument
        // gives 902.
        const double id = 900 + (++added_);
        // INSERT ... SELECT with MIN puts the template, of kind 'D', in the lowest existing folder
        // group and yields one row; the stored file name and bytes go in as given.
        admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO (ID_MODELO_DOCUMENTO, "
                                       "ID_GRUPO_DOCUMENTO_PASTA, DESCRICAO, TIPO, NOME_ARQUIVO, MODELO) "
                                       "SELECT :ID, MIN(ID_GRUPO_DOCUMENTO_PASTA), :D, 'D', :F, :M "
                                       "FROM VELTA.GRUPO_DOCUMENTO_PASTA"),
                        {{QStringLiteral("ID"), id},
                         {QStringLiteral("D"), QStringLiteral("Documento %1").arg(id)},
                         {QStringLiteral("F"), fileName},
                         {QStringLiteral("M"), contents}});
        // Maps query names to ids so a later query can name an earlier one as its master; a master
        // must be listed before its details.
        QMap<QString, double> ids;
        for (const QueryDef& q : queries) {
            // Query ids are the template id times 100 plus position, e.g. 90101, 90102, 90103 for
            // template 901.
            const double qid = id * 100 + ids.size() + 1;
            ids[q.name] = qid;
            // ID_QUERY_MASTER is a null double when no master is named, otherwise the master's id
            // from the map.
            admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY "
                                           "(ID_MODELO_DOCUMENTO_QUERY, ID_MODELO_DOCUMENTO, NOME, "
                                           "PESQUISA, COMANDO_SQL, ID_QUERY_MASTER) "
                                           "VALUES (:Q, :ID, :N, :P, :S, :M)"),
                            {{QStringLiteral("Q"), qid},
                             {QStringLiteral("ID"), id},
                             {QStringLiteral("N"), q.name},
                             {QStringLiteral("P"), q.pesquisa},
                             {QStringLiteral("S"), q.sql},
                             {QStringLiteral("M"), q.master.isEmpty() ? QVariant(QMetaType::fromType<double>())
                                                                      : QVariant(ids.value(q.master))}});
        }
        // The single parameter ATE, default 3, gets id*100 + 99, e.g. 90199; the queries compare
        // against :ATE, so by default customers 1 to 3 are selected.
        admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO "
                                       "(ID_MODELO_DOCUMENTO_PARAMETRO, ID_MODELO_DOCUMENTO, NOME, TIPO, "
                                       "VALOR_DEFAULT, LABEL, ORDEM, TAMANHO, PARAMETRO_INTERNO, "
                                       "PESQUISA_DESCRICAO) VALUES (:P, :ID, 'ATE', 'Numérico', '3', "
                                       "'Até', 1, 60, 0, 0)"),
                        {{QStringLiteral("P"), id * 100 + 99}, {QStringLiteral("ID"), id}});
        return id;
    }

    // The printing screen's objects for a run of template id, with the panel's defaults.
    OfficeDocuments& screen(double id, bool word, bool openOffice)
    {
        // Each call builds a fresh set of objects, so a test can call it again in a loop; the
        // earlier ones are destroyed as the pointers are replaced.
        prep_ = std::make_unique<QueryPreparation>(&conn());
        row_ = std::make_unique<TemplateRow>(&conn());
        EXPECT_TRUE(row_->Open(id));
        // Panel values start from the parameters' defaults, so ATE is 3 unless a test changes it.
        panel_ = defaultPanelValues(readParameterRows(conn(), id));
        run_ = std::make_unique<OfficeRun>(OfficeRun{*prep_, *row_, panel_, QString(), &PrintDialog1});
        // docs_ owns the fake suite; suite_ keeps a plain pointer to it that is valid until docs_
        // is replaced or reset.
        auto suite = std::make_unique<FakeOfficeSuite>();
        suite->wordInstalled = word;
        suite->openOfficeInstalled = openOffice;
        suite_ = suite.get();
        docs_ = std::make_unique<OfficeDocuments>(std::move(suite));
        // The queue wait never sleeps, and each count returns queued_ and then lowers it: with
        // queued_ at 2 the counts are 2, 1, then 0 from then on.
        docs_->queueWait.sleep = [](int) {};
        docs_->queueWait.count = [this](const QString&) { return queued_ > 0 ? queued_-- : 0; };
        // The printer the dialog hands back is one the office knows.
        suite_->printers << PrintDialog1.Printer().printerName();
        return *docs_;
    }
    OfficeRun& run() { return *run_; }

    std::unique_ptr<QueryPreparation> prep_;
    std::unique_ptr<TemplateRow> row_;
    PanelValues panel_;
    // The print setup whose printer and copy count the print tests compare with what the suite
    // printed.
    PrintSetupDialog PrintDialog1{QStringLiteral("PrintDialog1")};
    std::unique_ptr<OfficeRun> run_;
    std::unique_ptr<OfficeDocuments> docs_;
    FakeOfficeSuite* suite_ = nullptr;
    QObject B_Visualiza, B_Imprime;
    int added_ = 0;
    // Jobs the fake print queue still reports; see queueWait.count in screen().
    int queued_ = 0;
};

// An office double that leaves its record behind when the run ends it.
struct EndedSuite {
    QStringList calls;
    // Stays -1 until a suite is destroyed, then holds the number of documents it still had open.
    int openDocuments = -1;
};
// Writes its calls and open document count into the caller's EndedSuite on destruction, so a test
// can inspect a suite that the code under test created through the factory and already destroyed.
class RecordedSuite : public FakeOfficeSuite {
public:
    explicit RecordedSuite(EndedSuite& record) : record_(record) {}
    ~RecordedSuite() override
    {
        record_.calls = calls;
        record_.openDocuments = openDocumentCount();
    }

private:
    // The EndedSuite must outlive the suite.
    EndedSuite& record_;
};

// CLIENTES is the only top-level record source; PEDIDOS is a detail bound to it through
// :ID_CLIENTE, and BUSCA has no master and pesquisa 1. Only CLIENTES fields are expected in the
// copies.
const QList<QueryDef> kCustomersWithDetailAndLookup = {
    {QStringLiteral("CLIENTES"), kThreeCustomers, {}},
    {QStringLiteral("PEDIDOS"),
     QStringLiteral("SELECT P.ID_PEDIDO, P.ID_CLIENTE, 'XX' AS UF FROM VELTA.PEDIDO P "
                    "WHERE P.ID_CLIENTE = :ID_CLIENTE"),
     QStringLiteral("CLIENTES")},
    {QStringLiteral("BUSCA"), QStringLiteral("SELECT 'ZZ' AS UF FROM VELTA.CLIENTE"), {}, 1},
};

} // namespace

// With both suites installed the word path is taken, and nothing is loaded through OpenOfficeLoad.
TEST_P(OfficeDocumentsTest, WithBothSuitesWordFillsOneCopyPerRecordNamedAfterTheStoredFile)
{
    ScriptedDialogs dialogs;
    const double id = addDocument(kCustomersWithDetailAndLookup);
    OfficeDocuments& docs = screen(id, true, true);
    docs.ShowOfficeDocument(&B_Visualiza, id, run());

    EXPECT_EQ(dialogs.texts(), QStringList{kDone});
    EXPECT_EQ(dialogs.last().caption, QStringLiteral(".:: Aviso ::."));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Information);
    const auto& copies = docs.filler().WordCopies();
    ASSERT_EQ(copies.size(), 3);
    EXPECT_FALSE(suite_->operations().contains(QStringLiteral("OpenOfficeLoad")));
    // The last copy carries the stored file's path; earlier ones append their index and .doc, e.g.
    // contrato.doc0.doc and contrato.doc1.doc.
    const QString file = suite_->path(copies[2]);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("contrato.doc"));
    EXPECT_EQ(suite_->path(copies[0]), file + QStringLiteral("0.doc"));
    EXPECT_EQ(suite_->path(copies[1]), file + QStringLiteral("1.doc"));
    // Word minds case; the null field gives nothing; detail and lookup fields never reach
    // the document.
    const QString first = customerName(1);
    // Although the SQL alias is lowercase cliente_nome, <<CLIENTE_NOME>> is filled while
    // <<Cliente_Nome>> stays, and the NULL OBS becomes empty text.
    EXPECT_EQ(readFile(file + QStringLiteral("0.doc")),
              QStringLiteral("Contrato de %1 (<<Cliente_Nome>>) em %2; obs: ; pedido <<ID_PEDIDO>>; "
                             "estado <<UF>>.")
                  .arg(first, scalar(QStringLiteral("SELECT CIDADE FROM VELTA.CLIENTE "
                                                                       "WHERE ID_CLIENTE = 1")).toString()));
    EXPECT_TRUE(suite_->text(copies[2]).startsWith(
        QStringLiteral("Contrato de %1 ").arg(customerName(3))));
    // A view run leaves the copies open and Word visible.
    EXPECT_TRUE(suite_->wordVisible);
    EXPECT_EQ(suite_->openDocumentCount(), 3);
    EXPECT_TRUE(docs.filler().WordCopiesMade());
}

TEST_P(OfficeDocumentsTest, OpenOfficeIgnoresCaseAndViewsOrPrintsAsAsked)
{
    ScriptedDialogs dialogs;
    // The stored name carries a backslash folder part, which the copy's file name drops.
    const double id = addDocument(kCustomersWithDetailAndLookup, QStringLiteral("pasta\\contrato.odt"));
    OfficeDocuments& docs = screen(id, false, true);

    docs.ShowOfficeDocument(&B_Visualiza, id, run());
    const auto& copies = docs.filler().OpenOfficeCopies();
    ASSERT_EQ(copies.size(), 3);
    const QString name = customerName(2);
    // Here both spellings of the customer name placeholder receive the same value.
    EXPECT_TRUE(suite_->text(copies[1]).startsWith(QStringLiteral("Contrato de %1 (%1) em ").arg(name)));
    EXPECT_TRUE(suite_->text(copies[1]).contains(QStringLiteral("obs: ; pedido <<ID_PEDIDO>>; estado <<UF>>.")));
    // A view run loads its copies visible.
    EXPECT_FALSE(suite_->isHidden(copies[0]));
    EXPECT_EQ(QFileInfo(suite_->path(copies[0])).fileName(), QStringLiteral("contrato.odt"));
    EXPECT_EQ(dialogs.texts(), QStringList{kDone});

    // The print run starts by closing what the view left, loads hidden, prints every copy on
    // the dialog's printer and waits for the queue after each.
    dialogs.clear();
    dialogs.answerPrint(true);
    // The fake queue reports 2, then 1, then 0 jobs, so the waits after the copies drain it and
    // queued_ ends at 0.
    queued_ = 2;
    docs.PrintOfficeDocument(&B_Imprime, id, run());
    ASSERT_EQ(suite_->printed.size(), 3);
    EXPECT_EQ(suite_->printed[0].printer, PrintDialog1.Printer().printerName());
    // A copy count below 1 on the dialog's printer is printed once.
    EXPECT_EQ(suite_->printed[0].copies, std::max(1, PrintDialog1.Printer().copyCount()));
    EXPECT_TRUE(suite_->printed[2].text.startsWith(QStringLiteral("Contrato de %1 ").arg(
        customerName(3))));
    EXPECT_EQ(queued_, 0);
    // The print dialog, then the closing message.
    EXPECT_EQ(dialogs.requests().size(), 2);
    EXPECT_EQ(dialogs.requests()[0].kind, DialogRequest::Print);
    EXPECT_EQ(dialogs.texts(), QStringList{kDone});
    // Copies were loaded hidden and are all closed by the end of the print run.
    EXPECT_TRUE(suite_->calls.filter(QStringLiteral("OpenOfficeLoad")).last().endsWith(QStringLiteral("Hidden=true")));
    EXPECT_EQ(suite_->openDocumentCount(), 0);
    EXPECT_FALSE(suite_->OpenOfficeStarted());
}

// A template whose only query is a lookup gives one copy with its text unchanged, on either suite.
TEST_P(OfficeDocumentsTest, WithoutATopLevelQueryOneCopyKeepsItsPlaceholders)
{
    ScriptedDialogs dialogs;
    const double id = addDocument({{QStringLiteral("BUSCA"), QStringLiteral("SELECT 'x' AS OBS FROM VELTA.CLIENTE"), {}, 1}});
    // screen() replaces the previous pass's objects, so each pass starts with a fresh suite.
    for (const bool word : {true, false}) {
        OfficeDocuments& docs = screen(id, word, true);
        docs.ShowOfficeDocument(&B_Visualiza, id, run());
        const auto& copies = word ? docs.filler().WordCopies() : docs.filler().OpenOfficeCopies();
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(suite_->text(copies[0]), kContract);
    }
}

TEST_P(OfficeDocumentsTest, NoRecordsOpenNothingYetThePrintRunAsksForThePrinter)
{
    ScriptedDialogs dialogs;
    // Appending LIMIT 0 makes the customer query return no rows.
    const double id = addDocument({{QStringLiteral("CLIENTES"), kThreeCustomers + QStringLiteral(" LIMIT 0")}});
    OfficeDocuments& docs = screen(id, false, true);
    docs.ShowOfficeDocument(&B_Visualiza, id, run());
    EXPECT_TRUE(docs.filler().OpenOfficeCopies().isEmpty());
    EXPECT_FALSE(suite_->operations().contains(QStringLiteral("OpenOfficeLoad")));
    EXPECT_EQ(dialogs.texts(), QStringList{kDone});

    dialogs.clear();
    dialogs.answerPrint(true);
    docs.PrintOfficeDocument(&B_Imprime, id, run());
    // Even without records the print run asks for the printer before its closing message.
    EXPECT_EQ(dialogs.requests().size(), 2);
    EXPECT_EQ(dialogs.requests()[0].kind, DialogRequest::Print);
    EXPECT_EQ(dialogs.texts(), QStringList{kDone});
    EXPECT_TRUE(suite_->printed.isEmpty());
}

TEST_P(OfficeDocumentsTest, CancellingThePrintDialogPrintsNothingAndClosesTheSuite)
{
    const double id = addDocument(kCustomersWithDetailAndLookup);
    for (const bool word : {true, false}) {
        ScriptedDialogs dialogs;
        // The print dialog will be answered with cancel.
        dialogs.answerPrint(false);
        OfficeDocuments& docs = screen(id, word, true);
        docs.PrintOfficeDocument(&B_Imprime, id, run());
        // Only the print dialog is asked; no closing message follows a cancel.
        EXPECT_EQ(dialogs.requests().size(), 1);
        EXPECT_EQ(dialogs.last().kind, DialogRequest::Print);
        EXPECT_TRUE(suite_->printed.isEmpty());
        // Nothing is left open and neither suite is still running after the cancel.
        EXPECT_EQ(suite_->openDocumentCount(), 0);
        EXPECT_FALSE(suite_->WordStarted());
        EXPECT_FALSE(suite_->OpenOfficeStarted());
        if (word) {
            EXPECT_FALSE(suite_->wordVisible); // printing keeps Word hidden
        }
    }
}

TEST_P(OfficeDocumentsTest, WordPrintClosesEachCopyWithSavingOnTheChosenPrinter)
{
    ScriptedDialogs dialogs;
    dialogs.answerPrint(true);
    const double id = addDocument(kCustomersWithDetailAndLookup);
    OfficeDocuments& docs = screen(id, true, false);
    // Replaces the print dialog: the callback picks the printer and copy count and returns true to
    // go on.
    docs.printDialog = [](OfficePrintChoice& choice) {
        choice.printer = QStringLiteral("PDF");
        choice.copies = 2;
        return true;
    };
    docs.PrintOfficeDocument(&B_Imprime, id, run());
    ASSERT_EQ(suite_->printed.size(), 3);
    // The chosen printer reaches the suite, and each printed copy carries the chosen copy count.
    EXPECT_EQ(suite_->wordPrinter, QStringLiteral("PDF"));
    EXPECT_EQ(suite_->printed[1].copies, 2);
    // One close per copy, one for each of the three records.
    EXPECT_EQ(suite_->operations().filter(QStringLiteral("WordClose")).size(), 3);
    EXPECT_EQ(dialogs.texts(), QStringList{kDone});
    EXPECT_FALSE(suite_->WordStarted());
}

TEST_P(OfficeDocumentsTest, EveryFailureGetsItsMessage)
{
    const double good = addDocument(kCustomersWithDetailAndLookup);
    // A template with an empty stored file name.
    const double noFile = addDocument(kCustomersWithDetailAndLookup, QString());
    // A template whose only query reads a table that does not exist.
    const double badQuery = addDocument({{QStringLiteral("Q"), QStringLiteral("SELECT * FROM VELTA.NAO_EXISTE")}});
    struct Case {
        double id;
        bool word, openOffice;
        QString failing; // an office call that fails
        QStringList texts;
        MsgIcon icon;    // of the first message
        int printRun;    // requests of a print run: its messages, and the dialog once copies exist
    };
    // No suite gives only the critical message; a suite that fails to start, a template without a
    // file, a failing query or a failing load give a warning and then the closing message. Only
    // the load failure expects two requests in the print run.
    const Case cases[] = {
        {good, false, false, {}, {kNoSuite}, QMessageBox::Critical, 1},
        {good, false, true, QStringLiteral("OpenOfficeStart"), {kCannotStartOpenOffice, kDone}, QMessageBox::Warning, 1},
        {good, true, true, QStringLiteral("WordStart"), {kCannotStartWord, kDone}, QMessageBox::Warning, 1},
        {noFile, false, true, {}, {kOpenOfficeTemplate, kDone}, QMessageBox::Warning, 1},
        {badQuery, true, false, {}, {kWordTemplate, kDone}, QMessageBox::Warning, 1},
        {good, false, true, QStringLiteral("OpenOfficeLoad"), {kOpenOfficeTemplate, kDone}, QMessageBox::Warning, 2},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        OfficeDocuments& docs = screen(c.id, c.word, c.openOffice);
        // Names the fake suite operation that fails in this case.
        if (!c.failing.isEmpty())
            suite_->failing << c.failing;
        docs.ShowOfficeDocument(&B_Visualiza, c.id, run());
        EXPECT_EQ(dialogs.texts(), c.texts) << c.failing.toStdString();
        ASSERT_FALSE(dialogs.requests().isEmpty());
        // Every first message of these failures carries this caption, unlike the Aviso caption of
        // a clean run.
        EXPECT_EQ(dialogs.requests()[0].caption, QStringLiteral(".:: Advertência ::."));
        EXPECT_EQ(dialogs.requests()[0].icon, c.icon);
        // A print run after a failed preparation asks for no printer.
        dialogs.clear();
        docs.PrintOfficeDocument(&B_Imprime, c.id, run());
        EXPECT_EQ(dialogs.requests().size(), c.printRun) << c.failing.toStdString();
    }
}

// openOffice is captured by reference, so changing it later affects the next suite the factory
// creates.
TEST_P(OfficeDocumentsTest, HeadlessWritesOneFilePerRecordInTheAskedFormat)
{
    const double id = addDocument(kCustomersWithDetailAndLookup, QStringLiteral("contrato.odt"));
    EndedSuite ended;
    bool openOffice = true;
    SetOfficeSuiteFactory([&] {
        auto suite = std::make_unique<RecordedSuite>(ended);
        suite->openOfficeInstalled = openOffice;
        return suite;
    });
    // Restores the default factory even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { SetOfficeSuiteFactory({}); }
    } restore;

    HeadlessPrintRequest request;
    request.templateId = id;
    // ATE of 12 selects customers 1 to 12, so twelve files.
    request.params = {{QStringLiteral("ATE"), QStringLiteral("12")}};
    // One output folder per backend.
    request.output = QDir(test::scratchDir()).filePath(QStringLiteral("docs-%1").arg(GetParam()));
    request.format = QStringLiteral("PDF");
    const HeadlessPrintResult result = printTemplateHeadless(conn(), request);
    ASSERT_EQ(result.files.size(), 12);
    // Numbers are padded: twelve records give contrato-01 to contrato-12, while the single-record
    // run below gives contrato-1.
    EXPECT_EQ(QFileInfo(result.files[0]).fileName(), QStringLiteral("contrato-01.pdf"));
    EXPECT_EQ(QFileInfo(result.files[11]).fileName(), QStringLiteral("contrato-12.pdf"));
    EXPECT_TRUE(readFile(result.files[11]).startsWith(QStringLiteral("Contrato de %1 ").arg(
        customerName(12))));
    // One store per record, the last with the PDF export filter.
    EXPECT_EQ(ended.calls.filter(QStringLiteral("OpenOfficeStore")).size(), 12);
    EXPECT_TRUE(ended.calls.filter(QStringLiteral("OpenOfficeStore")).last().endsWith(
        QStringLiteral("FilterName=writer_pdf_Export")));
    // By the time the suite was destroyed no document was left open.
    EXPECT_EQ(ended.openDocuments, 0);
    // The data objects are withdrawn.
    EXPECT_EQ(Global_Library->findChild<QObject*>(QStringLiteral("RBspd_CLIENTES")), nullptr);

    // Without a format the stored file's own one; refusals say why.
    request.format.clear();
    request.params = {{QStringLiteral("ATE"), QStringLiteral("1")}};
    // Without a format the copy keeps the stored .odt and is stored with the writer8 filter.
    EXPECT_EQ(QFileInfo(printTemplateHeadless(conn(), request).files.value(0)).fileName(),
              QStringLiteral("contrato-1.odt"));
    EXPECT_TRUE(ended.calls.filter(QStringLiteral("OpenOfficeStore")).last().endsWith(
        QStringLiteral("FilterName=writer8")));
    // Returns the RunError message for a format, or an empty string when nothing is thrown, so the
    // contains checks then fail.
    const auto refusal = [&](const QString& format) {
        request.format = format;
        try {
            printTemplateHeadless(conn(), request);
        } catch (const RunError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    EXPECT_TRUE(refusal(QStringLiteral("rtf")).contains(QStringLiteral("unknown document format 'rtf'")));
    // Takes effect in the suite the next run creates, through the reference the factory captured.
    openOffice = false;
    EXPECT_TRUE(refusal(QStringLiteral("doc")).contains(QStringLiteral("no office suite is available")));
}

// A store that fails halfway (the office died, the disk filled up) leaves the files finished
// before it and nothing else: no partial file under a finished one's name, no staging folder.
TEST_P(OfficeDocumentsTest, HeadlessLeavesNoPartialFileWhenAStoreFails)
{
    const double id = addDocument(kCustomersWithDetailAndLookup, QStringLiteral("contrato.odt"));
    // The first two stores go through; the third writes a few bytes at the URL it was given, as a
    // store that dies midway would, and then throws.
    class FailingStore : public FakeOfficeSuite {
    public:
        void OpenOfficeStore(const OfficeDocumentPtr& document, const QString& url,
                             const OfficePropertyList& props) override
        {
            if (++stores_ < 3)
                return FakeOfficeSuite::OpenOfficeStore(document, url, props);
            QFile partial(QUrl(url).toLocalFile());  // what the office had written so far
            if (partial.open(QIODevice::WriteOnly))
                partial.write("PK\x03\x04");
            throw OfficeError(QStringLiteral("o LibreOffice terminou inesperadamente"));
        }

    private:
        int stores_ = 0;
    };
    SetOfficeSuiteFactory([] { return std::make_unique<FailingStore>(); });
    struct Restore {
        ~Restore() { SetOfficeSuiteFactory({}); }
    } restore;

    HeadlessPrintRequest request;
    request.templateId = id;
    request.params = {{QStringLiteral("ATE"), QStringLiteral("5")}};
    request.output = QDir(test::scratchDir()).filePath(QStringLiteral("falha-%1").arg(GetParam()));
    // Clears whatever an earlier run for this backend left here.
    QDir(request.output).removeRecursively();
    // A finished document of an earlier run under the name the failing store was writing.
    ASSERT_TRUE(QDir().mkpath(request.output));
    // Named as the third copy, the one whose store fails.
    QFile earlier(QDir(request.output).filePath(QStringLiteral("contrato-3.odt")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("documento anterior");
    earlier.close();

    // The OfficeError thrown by the store reaches the caller as RunError.
    EXPECT_THROW(printTemplateHeadless(conn(), request), RunError);
    // Hidden entries are listed too, so a leftover staging folder or dot file would show.
    const QStringList left = QDir(request.output).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("contrato-1.odt"), QStringLiteral("contrato-2.odt"),
                                 QStringLiteral("contrato-3.odt")}));
    // The earlier document under the failing copy's name keeps its own contents.
    EXPECT_EQ(readFile(QDir(request.output).filePath(QStringLiteral("contrato-3.odt"))),
              QStringLiteral("documento anterior"));
    EXPECT_TRUE(readFile(QDir(request.output).filePath(QStringLiteral("contrato-2.odt")))
                    .startsWith(QStringLiteral("Contrato de ")));
}

// The demo contract: its default customer gives one contract, a blank customer one per customer.
TEST_P(OfficeDocumentsTest, HeadlessFillsTheDemoContractForOneOrEveryCustomer)
{
    SetOfficeSuiteFactory([] { return std::make_unique<FakeOfficeSuite>(); });
    struct Restore {
        ~Restore() { SetOfficeSuiteFactory({}); }
    } restore;
    HeadlessPrintRequest request;
    // The demo database's template of kind 'D'.
    request.templateId = scalar(QStringLiteral("SELECT ID_MODELO_DOCUMENTO FROM VELTA.MODELO_DOCUMENTO "
                                                                  "WHERE TIPO = 'D'")).toDouble();
    request.output = QDir(test::scratchDir()).filePath(QStringLiteral("demo-docs-%1").arg(GetParam()));
    request.format = QStringLiteral("docx");
    // With the template's own defaults the run yields a single file.
    const HeadlessPrintResult one = printTemplateHeadless(conn(), request);
    EXPECT_EQ(one.kind, QStringLiteral("D"));
    EXPECT_EQ(one.files.size(), 1);
    // A blank ID_CLIENTE gives one file per customer; the output folder changes so the two runs'
    // files stay apart.
    request.params.append({QStringLiteral("ID_CLIENTE"), QString()});
    request.output += QStringLiteral("-todos");
    const HeadlessPrintResult result = printTemplateHeadless(conn(), request);
    EXPECT_EQ(result.files.size(),
              scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.CLIENTE")).toInt());
}

// An .odt/.docx template is filled without the office: none is started for its own format,
// one is started only to convert; a run without rows starts none and says so; progress
// counts the copies and may stop the run.
TEST_P(OfficeDocumentsTest, HeadlessFillsOdtAndDocxWithoutTheOffice)
{
    // The body's first placeholder is split over two runs, <<cidade>> is lowercase, and the header
    // repeats the name, so each customer's name should appear twice.
    const test::Fixture fixture{{{test::Place::Body, {test::Run{QStringLiteral("Contrato de <<CLI")},
                                                      test::Run{QStringLiteral("ENTE_NOME>>"), true},
                                                      test::Run{QStringLiteral(" em <<cidade>>.")}}},
                                 {test::Place::Header, {test::Run{QStringLiteral("<<CLIENTE_NOME>>")}}}}};
    EndedSuite ended;
    // Counts suites the factory creates; a native fill should create none.
    int suites = 0;
    SetOfficeSuiteFactory([&] {
        ++suites;
        return std::make_unique<RecordedSuite>(ended);
    });
    struct Restore {
        ~Restore() { SetOfficeSuiteFactory({}); }
    } restore;
    for (const NativeFormat format : {NativeFormat::Odt, NativeFormat::Docx}) {
        const QString suffix = NativeSuffix(format);
        // The template's stored bytes are the package built from the fixture.
        const double id = addDocument({{QStringLiteral("CLIENTES"), kThreeCustomers}},
                                      QStringLiteral("contrato.") + suffix, test::makePackage(fixture, format));
        HeadlessPrintRequest request;
        request.templateId = id;
        request.params = {{QStringLiteral("ATE"), QStringLiteral("3")}};
        request.output = QDir(test::scratchDir()).filePath(QStringLiteral("nativo-%1-%2").arg(GetParam(), suffix));
        QList<std::pair<int, int>> told;
        // Records each progress call; returning true lets the run go on.
        request.progress = [&](int done, int total) {
            told.append({done, total});
            return true;
        };
        const HeadlessPrintResult result = printTemplateHeadless(conn(), request);
        ASSERT_EQ(result.files.size(), 3);
        EXPECT_EQ(suites, 0) << "no office for " << suffix.toStdString();
        // Progress is told once per finished copy, as done out of total.
        EXPECT_EQ(told, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(QFileInfo(result.files[i]).fileName(), QStringLiteral("contrato-%1.%2").arg(i + 1).arg(suffix));
            QFile file(result.files[i]);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray copy = file.readAll();
            EXPECT_EQ(NativeFormatOf(copy), format);
            const QString text = test::readPackage(copy).text;
            const QString name = customerName(i + 1);
            EXPECT_TRUE(text.contains(QStringLiteral("Contrato de %1 em ").arg(name))) << text.toStdString();
            EXPECT_EQ(text.count(name), 2);
            EXPECT_FALSE(text.contains(QStringLiteral("<<")));
        }

        // Stopped after the second copy: two files.
        request.progress = [](int done, int) { return done < 2; };
        request.output += QStringLiteral("-parado");
        // The callback returns true at done 1 and false at done 2, so the run stops after the
        // second copy.
        EXPECT_EQ(printTemplateHeadless(conn(), request).files.size(), 2);

        // Another format: filled here, converted by the office, one copy open at a time.
        request.progress = {};
        // A foreign format: the copy is filled here and only converted by one suite, so no
        // placeholder replacement goes through the office.
        request.format = QStringLiteral("pdf");
        request.output += QStringLiteral("-pdf");
        // Drops any log an earlier suite left, so the counts below cover only this run.
        ended.calls.clear();
        EXPECT_EQ(printTemplateHeadless(conn(), request).files.size(), 3);
        EXPECT_EQ(suites, 1);
        EXPECT_EQ(ended.calls.filter(QStringLiteral("OpenOfficeReplace")).size(), 0);
        EXPECT_EQ(ended.calls.filter(QStringLiteral("OpenOfficeStore")).size(), 3);
        EXPECT_EQ(ended.openDocuments, 0);
        // Reset so the no-rows run can show it creates no suite.
        suites = 0;

        // No rows: no office, and a message that says so.
        request.params = {{QStringLiteral("ATE"), QStringLiteral("0")}};
        // ATE of 0 selects no customer, so the run must throw RunError and start no suite.
        try {
            printTemplateHeadless(conn(), request);
            ADD_FAILURE() << "a run without rows succeeded";
        } catch (const RunError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("the query returned no rows"))) << e.what();
        }
        EXPECT_EQ(suites, 0);
    }
}

// The screen fills an .odt copy per record without the office and opens each filled copy,
// under the stored file's own name; the office is not started for a run without rows.
TEST_P(OfficeDocumentsTest, TheScreenOpensNativelyFilledCopies)
{
    ScriptedDialogs dialogs;
    const test::Fixture fixture{{{test::Place::Body, {test::Run{QStringLiteral("Contrato de <<CLIENTE_NOME>>.")}}}}};
    const double id = addDocument({{QStringLiteral("CLIENTES"), kThreeCustomers}}, QStringLiteral("contrato.odt"),
                                  test::makePackage(fixture, NativeFormat::Odt));
    OfficeDocuments& docs = screen(id, false, true);
    QList<int> done;
    // The run's progress receives 0 before the first copy and then each finished count.
    run().progress = [&](int n, int) {
        done << n;
        return true;
    };
    docs.ShowOfficeDocument(&B_Visualiza, id, run());
    EXPECT_EQ(dialogs.texts(), QStringList{kDone});
    const QList<OfficeDocumentPtr>& copies = docs.filler().OpenOfficeCopies();
    ASSERT_EQ(copies.size(), 3);
    EXPECT_EQ(done, (QList<int>{0, 1, 2, 3}));
    // No OpenOfficeReplace call: the placeholders were filled before the copies reached the suite.
    EXPECT_FALSE(suite_->operations().contains(QStringLiteral("OpenOfficeReplace")));
    for (int i = 0; i < 3; ++i) {
        // Every copy ends in the stored name, yet each holds a different customer, so the copies
        // sit at different paths.
        EXPECT_EQ(QFileInfo(suite_->path(copies[i])).fileName(), QStringLiteral("contrato.odt"));
        QFile file(suite_->path(copies[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(test::readPackage(file.readAll()).text.contains(QStringLiteral("Contrato de %1.").arg(customerName(i + 1))));
    }
}

// Each backend name doubles as the instance's test name.
INSTANTIATE_TEST_SUITE_P(Backends, OfficeDocumentsTest, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

// Goes through the module-wide dispatch and its shared OfficeDocuments instead of the fixture's
// own.
TEST_P(OfficeDocumentsTest, ThePrintingScreensDispatchKeepsTheCopiesUntilTheSuitesClose)
{
    ScriptedDialogs dialogs;
    EndedSuite ended;
    SetOfficeSuiteFactory([&] { return std::make_unique<RecordedSuite>(ended); });
    struct Restore {
        ~Restore()
        {
            // Releases the module's documents before restoring the factory, so a later test starts
            // without them.
            ReleaseOfficeDocuments();
            SetOfficeSuiteFactory({});
        }
    } restore;
    const double id = addDocument(kCustomersWithDetailAndLookup);
    screen(id, false, true);
    // The shared documents object gets its suite from the factory set above; screen() only
    // supplies the run.
    officeDocumentDispatch().show(id, &B_Visualiza, run());
    EXPECT_EQ(dialogs.texts(), QStringList{kDone});
    EXPECT_EQ(ModuleOfficeDocuments().filler().OpenOfficeCopies().size(), 3);
    // Closing the suites empties the shared copy list.
    officeDocumentDispatch().closeSuites();
    EXPECT_TRUE(ModuleOfficeDocuments().filler().OpenOfficeCopies().isEmpty());
    // The RecordedSuite writes its record only when destroyed, so the module's documents are
    // released before ended is read; each of the three copies was disposed.
    ReleaseOfficeDocuments();
    EXPECT_EQ(ended.calls.filter(QStringLiteral("OpenOfficeDispose")).size(), 3);
    EXPECT_EQ(ended.openDocuments, 0);
}
