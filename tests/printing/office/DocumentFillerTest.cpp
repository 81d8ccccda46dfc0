// Filling, printing and closing document copies, on the in-process office double.
#include "printing/office/DocumentFiller.h"
#include "support/FakeOfficeSuite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// Tests DocumentFiller against FakeOfficeSuite. SetUp writes kContract into the filler's folder.
// Each test then starts a suite, calls FillOfficeDocuments with query records, and checks the
// copies' text, paths and open state through the suite, usually ending with CloseOfficeSuites. The
// contract holds the same field as <<CLIENTE_NOME>> and <<Cliente_Nome>>, so one template shows
// Word filling only the exact-case placeholder while OpenOffice fills both. Printing tests pass
// PrintQueueWait callbacks for the spooler count, sleeping and progress, so waits are summed
// rather than slept, and suite.onCall throws OfficeError on a chosen call to inject failures.
const QByteArray kContract = "Contrato de <<CLIENTE_NOME>> (<<Cliente_Nome>>), <<CIDADE>>; obs: <<OBS>>.";

// The field name is lowercase "cliente_nome", yet the Word results still fill <<CLIENTE_NOME>> and
// leave <<Cliente_Nome>>. NAO_USADO has no placeholder in the contract, so it must change nothing.
// A default or {} value empties its placeholder, giving "obs: ." and ", ;" in the expected texts.
OfficeRecord customer(const QString& name, const QString& city, const QString& obs = {})
{
    return {{QStringLiteral("cliente_nome"), name}, {QStringLiteral("CIDADE"), city},
            {QStringLiteral("OBS"), obs}, {QStringLiteral("NAO_USADO"), QStringLiteral("x")}};
}

// Every record list goes under the dataset CLIENTES. With hasDataset false, the records add no
// copies: SeveralQueriesGiveOneListNumberedOn counts 2 + 0 + 1 = 3 copies.
OfficeQueryRecords query(const QList<OfficeRecord>& records, bool hasDataset = true)
{
    return {QStringLiteral("CLIENTES"), hasDataset, records};
}

// An unreadable path yields "<missing>", so a lost copy fails the comparison visibly instead of
// matching an empty expected text.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// suite is declared before filler, so it is constructed first and destroyed last; filler is built
// from it in its initializer.
class DocumentFillerTest : public ::testing::Test {
protected:
    // Word must be marked installed before any test calls WordStart on the suite. file is the
    // stored template's path, whose name stays contrato.doc.
    void SetUp() override
    {
        suite.wordInstalled = true;
        file = filler.WriteStoredDocument(kContract, QStringLiteral("contrato.doc"));
    }

    // Any name other than kSuiteWord starts OpenOffice, so the loops over kSuites cover both
    // suites.
    void start(const QString& suiteName)
    {
        if (suiteName == QLatin1String(kSuiteWord))
            suite.WordStart();
        else
            suite.OpenOfficeStart();
    }

    // The list is returned by reference, so it reflects later fills and closes of the same filler.
    const QList<OfficeDocumentPtr>& copies(const QString& suiteName) const
    {
        return suiteName == QLatin1String(kSuiteWord) ? filler.WordCopies() : filler.OpenOfficeCopies();
    }

    FakeOfficeSuite suite;
    DocumentFiller filler{suite};
    QString file;
};

// Each loop over these names closes the suites at the end of an iteration, so the next suite
// starts from empty copy lists.
const QStringList kSuites{QStringLiteral("WORD"), QStringLiteral("OPENOFFICE")};

} // namespace

// With no queries, each suite gets exactly one copy with the stored text, and no replace call is
// made on either suite.
TEST_F(DocumentFillerTest, WithoutAQueryOneCopyIsOpenedAsStored)
{
    for (const QString& s : kSuites) {
        start(s);
        filler.FillOfficeDocuments(file, s, false, {});
        ASSERT_EQ(copies(s).size(), 1) << s.toStdString();
        EXPECT_EQ(suite.text(copies(s)[0]), QString::fromUtf8(kContract));
        filler.CloseOfficeSuites();
    }
    EXPECT_FALSE(suite.operations().contains(QStringLiteral("WordReplace")));
    EXPECT_FALSE(suite.operations().contains(QStringLiteral("OpenOfficeReplace")));
}

// Each copy but the last is saved beside the stored file as file + index + ".doc", and the last
// keeps the stored path. For three records that gives contrato.doc0.doc, contrato.doc1.doc and
// contrato.doc itself. The saved copies are read from disk, and the last is read through
// suite.text.
TEST_F(DocumentFillerTest, ThreeRecordsGiveThreeWordCopiesNamedAfterTheStoredFile)
{
    start(QStringLiteral("WORD"));
    filler.FillOfficeDocuments(file, QStringLiteral("WORD"), false,
                               {query({customer(QStringLiteral("Ana"), QStringLiteral("Recife")),
                                       customer(QStringLiteral("Bia"), QStringLiteral("Natal")),
                                       customer(QStringLiteral("Caio"), QStringLiteral("Belém"))})});
    ASSERT_EQ(filler.WordCopies().size(), 3);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("contrato.doc"));
    EXPECT_EQ(suite.path(filler.WordCopies()[0]), file + QStringLiteral("0.doc"));
    EXPECT_EQ(suite.path(filler.WordCopies()[1]), file + QStringLiteral("1.doc"));
    EXPECT_EQ(suite.path(filler.WordCopies()[2]), file);
    // Word minds case: <<Cliente_Nome>> is left as it is.
    EXPECT_EQ(readFile(file + QStringLiteral("0.doc")),
              QStringLiteral("Contrato de Ana (<<Cliente_Nome>>), Recife; obs: ."));
    EXPECT_EQ(readFile(file + QStringLiteral("1.doc")),
              QStringLiteral("Contrato de Bia (<<Cliente_Nome>>), Natal; obs: ."));
    EXPECT_EQ(suite.text(filler.WordCopies()[2]),
              QStringLiteral("Contrato de Caio (<<Cliente_Nome>>), Belém; obs: ."));
}

// Runs once shown and once hidden. The suite records the load as "OpenOfficeLoad
// <url>|Hidden=true" when hidden and as "OpenOfficeLoad <url>|" otherwise. Each pass must end with
// no document open.
TEST_F(DocumentFillerTest, OpenOfficeCopiesIgnoreCaseAndLoadHiddenOnlyForPrinting)
{
    for (const bool hidden : {false, true}) {
        start(QStringLiteral("OPENOFFICE"));
        filler.FillOfficeDocuments(file, QStringLiteral("OPENOFFICE"), hidden,
                                   {query({customer(QStringLiteral("Ana"), QStringLiteral("Recife")),
                                           customer(QStringLiteral("Bia"), {})})});
        const auto& list = filler.OpenOfficeCopies();
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(suite.text(list[0]), QStringLiteral("Contrato de Ana (Ana), Recife; obs: ."));
        // A null value replaces its placeholder with nothing.
        EXPECT_EQ(suite.text(list[1]), QStringLiteral("Contrato de Bia (Bia), ; obs: ."));
        EXPECT_EQ(suite.isHidden(list[0]), hidden);
        EXPECT_TRUE(suite.calls.contains(QStringLiteral("OpenOfficeLoad ") + OfficeFileUrl(file) +
                                         (hidden ? QStringLiteral("|Hidden=true") : QStringLiteral("|"))));
        filler.CloseOfficeSuites();
        EXPECT_EQ(suite.openDocumentCount(), 0);
    }
}

// An empty record list leaves the copy list empty but flags it as made, which separates "filled
// with nothing" from "never filled". No document is opened or loaded.
TEST_F(DocumentFillerTest, NoRecordsGiveAnEmptyListThatExists)
{
    for (const QString& s : kSuites) {
        start(s);
        filler.FillOfficeDocuments(file, s, false, {query({})});
        EXPECT_TRUE(copies(s).isEmpty());
        EXPECT_TRUE(s == QLatin1String(kSuiteWord) ? filler.WordCopiesMade() : filler.OpenOfficeCopiesMade());
        filler.CloseOfficeSuites();
    }
    EXPECT_EQ(suite.openDocumentCount(), 0);
    EXPECT_FALSE(suite.operations().contains(QStringLiteral("WordOpen")));
    EXPECT_FALSE(suite.operations().contains(QStringLiteral("OpenOfficeLoad")));
}

// Copies from several queries share one list and one numbering: two from the first query, none
// from the query without a dataset, and one from the third. The second copy is therefore saved as
// "1.doc".
TEST_F(DocumentFillerTest, SeveralQueriesGiveOneListNumberedOn)
{
    start(QStringLiteral("WORD"));
    filler.FillOfficeDocuments(
        file, QStringLiteral("WORD"), false,
        {query({customer(QStringLiteral("Ana"), {}), customer(QStringLiteral("Bia"), {})}),
         query({customer(QStringLiteral("Ninguém"), {})}, /*hasDataset=*/false),
         query({{{QStringLiteral("OBS"), QStringLiteral("fornecedor")}}})});
    ASSERT_EQ(filler.WordCopies().size(), 3);
    EXPECT_EQ(readFile(file + QStringLiteral("1.doc")),
              QStringLiteral("Contrato de Bia (<<Cliente_Nome>>), ; obs: ."));
    // The later query's record has only its own field.
    EXPECT_EQ(suite.text(filler.WordCopies()[2]),
              QStringLiteral("Contrato de <<CLIENTE_NOME>> (<<Cliente_Nome>>), <<CIDADE>>; obs: fornecedor."));
}

// A value that contains its own placeholder is inserted once and not searched again. Word still
// skips <<Cliente_Nome>>, and OpenOffice fills both spellings with "<<CLIENTE_NOME>> Jr".
TEST_F(DocumentFillerTest, AValueHoldingItsOwnPlaceholderIsPutInOnce)
{
    for (const QString& s : kSuites) {
        start(s);
        filler.FillOfficeDocuments(file, s, false,
                                   {query({customer(QStringLiteral("<<CLIENTE_NOME>> Jr"), {},
                                                    QStringLiteral("ver <<obs>>"))})});
        ASSERT_EQ(copies(s).size(), 1);
        const QString expected = s == QLatin1String(kSuiteWord)
            ? QStringLiteral("Contrato de <<CLIENTE_NOME>> Jr (<<Cliente_Nome>>), ; obs: ver <<obs>>.")
            : QStringLiteral("Contrato de <<CLIENTE_NOME>> Jr (<<CLIENTE_NOME>> Jr), ; obs: ver <<obs>>.");
        EXPECT_EQ(suite.text(copies(s)[0]), expected) << s.toStdString();
        filler.CloseOfficeSuites();
    }
}

// A placeholder may stand several times in a document (Word replaces one occurrence per call),
// and its value may hold the placeholder itself: every occurrence gets the value, once.
TEST_F(DocumentFillerTest, EveryOccurrenceOfAPlaceholderIsReplaced)
{
    // The template has <<NOME>> three times, and the value itself contains <<NOME>>. Word has to
    // be called per occurrence without reaching the inserted text again, so exactly three
    // insertions are expected.
    const QString repeated = filler.WriteStoredDocument(
        "<<NOME>>, residente em <<CIDADE>>. Assinado: <<NOME>>. Testemunha de <<NOME>>.",
        QStringLiteral("repetido.doc"));
    for (const QString& s : kSuites) {
        start(s);
        const OfficeRecord record{{QStringLiteral("NOME"), QStringLiteral("<<NOME>> Filho")},
                                  {QStringLiteral("CIDADE"), QStringLiteral("Recife")}};
        filler.FillOfficeDocuments(repeated, s, false, {query({record})});
        ASSERT_EQ(copies(s).size(), 1) << s.toStdString();
        EXPECT_EQ(suite.text(copies(s)[0]),
                  QStringLiteral("<<NOME>> Filho, residente em Recife. Assinado: <<NOME>> Filho. "
                                 "Testemunha de <<NOME>> Filho."))
            << s.toStdString();
        filler.CloseOfficeSuites();
    }
}

// The second load throws, and FillOfficeDocuments passes the OfficeError on. The list already
// holds one slot per record: the first copy stays open, the failed slot is null, and closing the
// suites still leaves no document open.
TEST_F(DocumentFillerTest, AFailureStopsTheFillAndKeepsTheCopiesMadeSoFar)
{
    int loads = 0;
    suite.onCall = [&](const QString& op) {
        if (op == QLatin1String("OpenOfficeLoad") && ++loads == 2)
            throw OfficeError("arquivo em uso");
    };
    start(QStringLiteral("OPENOFFICE"));
    EXPECT_THROW(filler.FillOfficeDocuments(file, QStringLiteral("OPENOFFICE"), false,
                                            {query({customer(QStringLiteral("Ana"), {}),
                                                    customer(QStringLiteral("Bia"), {}),
                                                    customer(QStringLiteral("Caio"), {})})}),
                 OfficeError);
    ASSERT_EQ(filler.OpenOfficeCopies().size(), 3);
    EXPECT_TRUE(suite.isOpen(filler.OpenOfficeCopies()[0]));
    EXPECT_EQ(filler.OpenOfficeCopies()[1], nullptr);
    filler.CloseOfficeSuites();
    EXPECT_EQ(suite.openDocumentCount(), 0);
}

// The folder must not be readable by group or others. Only the last path component of a stored
// name is kept, whether it follows a forward or a backward slash. Empty names, "..", names ending
// in a separator, and names whose last part is ".." throw OfficeError. Writing the same name again
// replaces the file's content.
TEST(DocumentFillerFiles, TheStoredFileKeepsOnlyItsOwnNameInAPrivateFolder)
{
    FakeOfficeSuite suite;
    DocumentFiller filler(suite);
    const QString folder = filler.TemporaryFolder();
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    struct Case {
        const char* stored;
        const char* written;
    };
    for (const Case& c : {Case{"contrato.doc", "contrato.doc"}, Case{"../../etc/contrato.doc", "contrato.doc"},
                          Case{"C:\\Modelos\\Vendas\\proposta.doc", "proposta.doc"},
                          Case{"/tmp/outro/recibo.odt", "recibo.odt"}}) {
        const QString path = filler.WriteStoredDocument("conteudo", QString::fromUtf8(c.stored));
        EXPECT_EQ(path, QDir(folder).filePath(QString::fromUtf8(c.written))) << c.stored;
        EXPECT_EQ(readFile(path), QStringLiteral("conteudo"));
    }
    for (const char* bad : {"", "..", "modelos/", "a\\.."})
        EXPECT_THROW(filler.WriteStoredDocument("x", QString::fromUtf8(bad)), OfficeError) << bad;
    // Written again over the previous file.
    filler.WriteStoredDocument("novo", QStringLiteral("contrato.doc"));
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("contrato.doc"))), QStringLiteral("novo"));
}

// The second print throws. The spooler answers 2, then 1, then 0 for the first copy, so progress
// is reported twice for copy 0, with 500 and 1000 ms waited, before it prints. The failing copy's
// message is returned in the list, and the third copy still prints.
TEST_F(DocumentFillerTest, OpenOfficePrintWaitsForTheQueueAndPassesOverAFailingCopy)
{
    start(QStringLiteral("OPENOFFICE"));
    filler.FillOfficeDocuments(file, QStringLiteral("OPENOFFICE"), true,
                               {query({customer(QStringLiteral("Ana"), {}), customer(QStringLiteral("Bia"), {}),
                                       customer(QStringLiteral("Caio"), {})})});
    int prints = 0;
    suite.onCall = [&](const QString& op) {
        if (op == QLatin1String("OpenOfficePrint") && ++prints == 2)
            throw OfficeError("falha na impressora");
    };
    // Once the list runs out, the count callback answers 0, so later copies find the queue empty.
    QList<int> queue{2, 1, 0, 0};  // what the spooler answers, in turn
    int slept = 0;
    QStringList progress;
    PrintQueueWait wait;
    wait.count = [&](const QString& printer) {
        EXPECT_EQ(printer, QStringLiteral("PDF"));
        return queue.isEmpty() ? 0 : queue.takeFirst();
    };
    wait.sleep = [&](int ms) { slept += ms; };
    wait.progress = [&](int copy, int copies, int waited) {
        progress << QStringLiteral("%1/%2 %3").arg(copy).arg(copies).arg(waited);
        return true;
    };
    const QStringList failures = filler.PrintOpenOfficeCopies(QStringLiteral("PDF"), 0, wait);
    EXPECT_EQ(failures, QStringList{QStringLiteral("falha na impressora")});
    ASSERT_EQ(suite.printed.size(), 2);
    EXPECT_EQ(suite.printed[0].text, QStringLiteral("Contrato de Ana (Ana), ; obs: ."));
    EXPECT_EQ(suite.printed[1].text, QStringLiteral("Contrato de Caio (Caio), ; obs: ."));
    // A copy count of 0 was requested, and the printed record shows 1.
    EXPECT_EQ(suite.printed[0].copies, 1);  // a count below 1 prints one
    EXPECT_EQ(progress, (QStringList{QStringLiteral("0/3 500"), QStringLiteral("0/3 1000")}));
    EXPECT_EQ(slept, 500 * 3 + 500);
    // The copies stay open until the suites are closed.
    EXPECT_EQ(suite.openDocumentCount(), 3);
}

// wait.count is left unset here. Both copies fail on the printer "Inexistente", giving two
// messages and nothing printed.
TEST_F(DocumentFillerTest, AnUnknownPrinterFailsEveryCopyWithAMessage)
{
    start(QStringLiteral("OPENOFFICE"));
    filler.FillOfficeDocuments(file, QStringLiteral("OPENOFFICE"), true,
                               {query({customer(QStringLiteral("Ana"), {}), customer(QStringLiteral("Bia"), {})})});
    PrintQueueWait wait;
    wait.sleep = [](int) {};
    const QStringList failures = filler.PrintOpenOfficeCopies(QStringLiteral("Inexistente"), 1, wait);
    EXPECT_EQ(failures.size(), 2);
    EXPECT_TRUE(suite.printed.isEmpty());
}

// The queue never empties, so each of the two copies waits the full maxWaitMs of 3000 and still
// prints: 2 × 3000 slept. In the second run, progress returns false once 1000 ms have passed,
// which ends each copy's wait at 1000: 2 × 1000 slept.
TEST_F(DocumentFillerTest, TheQueueWaitHasAnUpperBoundAndCanBeStopped)
{
    start(QStringLiteral("OPENOFFICE"));
    filler.FillOfficeDocuments(file, QStringLiteral("OPENOFFICE"), true,
                               {query({customer(QStringLiteral("Ana"), {}), customer(QStringLiteral("Bia"), {})})});
    int slept = 0;
    PrintQueueWait wait;
    wait.count = [](const QString&) { return 1; };  // another program's job never leaves
    wait.sleep = [&](int ms) { slept += ms; };
    wait.maxWaitMs = 3000;
    filler.PrintOpenOfficeCopies(QStringLiteral("PDF"), 1, wait);
    EXPECT_EQ(suite.printed.size(), 2);
    EXPECT_EQ(slept, 2 * 3000);

    slept = 0;
    wait.progress = [](int, int, int waited) { return waited < 1000; };
    filler.PrintOpenOfficeCopies(QStringLiteral("PDF"), 1, wait);
    EXPECT_EQ(slept, 2 * 1000);
}

// The third print throws, yet PrintWordCopies returns without throwing. The printer is set to
// "PDF", and both printed copies carry a count of 2. Printed copies are closed and their slots set
// to null, while the copy whose print failed stays open. Closing saved copy 1, so its filled text
// is on disk.
TEST_F(DocumentFillerTest, WordPrintClosesEachCopyWithSavingAndStopsAtAFailure)
{
    start(QStringLiteral("WORD"));
    filler.FillOfficeDocuments(file, QStringLiteral("WORD"), true,
                               {query({customer(QStringLiteral("Ana"), {}), customer(QStringLiteral("Bia"), {}),
                                       customer(QStringLiteral("Caio"), {})})});
    int prints = 0;
    suite.onCall = [&](const QString& op) {
        if (op == QLatin1String("WordPrint") && ++prints == 3)
            throw OfficeError("falha");
    };
    PrintQueueWait wait;
    wait.count = [](const QString&) { return 0; };
    wait.sleep = [](int) {};
    filler.PrintWordCopies(QStringLiteral("PDF"), 2, wait);
    EXPECT_EQ(suite.wordPrinter, QStringLiteral("PDF"));
    ASSERT_EQ(suite.printed.size(), 2);
    EXPECT_EQ(suite.printed[1].copies, 2);
    EXPECT_EQ(filler.WordCopies()[0], nullptr);
    EXPECT_EQ(filler.WordCopies()[1], nullptr);
    EXPECT_NE(filler.WordCopies()[2], nullptr);
    EXPECT_EQ(readFile(file + QStringLiteral("1.doc")), QStringLiteral("Contrato de Bia (<<Cliente_Nome>>), ; obs: ."));
}

// Word holds one unfilled copy and OpenOffice holds two. The first dispose throws, but closing
// still disposes the second copy, ends both suites, empties both lists and clears the made flag.
// The copy whose dispose failed is still counted as open.
TEST_F(DocumentFillerTest, ClosingEndsBothSuitesAndIgnoresFailures)
{
    start(QStringLiteral("WORD"));
    filler.FillOfficeDocuments(file, QStringLiteral("WORD"), false, {});
    start(QStringLiteral("OPENOFFICE"));
    filler.FillOfficeDocuments(file, QStringLiteral("OPENOFFICE"), false,
                               {query({customer(QStringLiteral("Ana"), {}), customer(QStringLiteral("Bia"), {})})});
    int disposes = 0;
    suite.onCall = [&](const QString& op) {
        if (op == QLatin1String("OpenOfficeDispose") && ++disposes == 1)
            throw OfficeError("falha");
    };
    filler.CloseOfficeSuites();
    EXPECT_FALSE(suite.WordStarted());
    EXPECT_FALSE(suite.OpenOfficeStarted());
    EXPECT_TRUE(filler.WordCopies().isEmpty());
    EXPECT_TRUE(filler.OpenOfficeCopies().isEmpty());
    EXPECT_FALSE(filler.WordCopiesMade());
    EXPECT_EQ(disposes, 2);  // the second copy is closed although the first failed
    EXPECT_EQ(suite.openDocumentCount(), 1);
}

// A later field's search never looks into an earlier field's value, and line breaks reach the
// office as line feeds only.
TEST_F(DocumentFillerTest, OpenOfficeValuesAreNeverSearchedAgainAndCarryLineFeedsOnly)
{
    // The suite is started directly here, and FillOpenOfficeCopy is given a single loaded
    // document.
    suite.OpenOfficeStart();
    const QString path = filler.WriteStoredDocument("<<OBS>> / <<NOME>> / <<NOTA>>", QStringLiteral("carta.rtf"));
    OfficeDocumentPtr copy = suite.OpenOfficeLoad(OfficeFileUrl(path), {});
    // Worked case: OBS becomes "ver <<NOME>> e <<nota>>", and that text is kept even though NOME
    // and NOTA come later. In NOTA, "a\r\nb\rc\nd" becomes "a\nb\nc\nd".
    filler.FillOpenOfficeCopy(copy, {{QStringLiteral("OBS"), QStringLiteral("ver <<NOME>> e <<nota>>")},
                                     {QStringLiteral("NOME"), QStringLiteral("Ana")},
                                     {QStringLiteral("NOTA"), QStringLiteral("a\r\nb\rc\nd")}});
    EXPECT_EQ(suite.text(copy), QStringLiteral("ver <<NOME>> e <<nota>> / Ana / a\nb\nc\nd"));
}
