// The office-suite contract as the callers rely on it, on the in-process double, and the
// parts of the production suite that need no office.
#include "printing/office/LibreOfficeSuite.h"
#include "printing/office/PrintQueue.h"
#include "support/FakeOfficeSuite.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// Checks the office-suite behaviour that callers depend on. It covers DetectOfficeSuite's probe
// order, OfficeFileUrl's path-to-URL rules, the one-entry list from OpenOfficeProperty, and
// FakeOfficeSuite's Word and OpenOffice rules for replacing, locking, printing, releasing and
// disposing. It then covers what LibreOfficeSuite, the suite factory and CountPrintJobs do without
// an office running. writeFile and readFile put plain-text documents in the test scratch folder so
// each call's effect can be checked against file contents, and writeFile returns the path even
// after a failed open has been reported.
QString writeFile(const QString& name, const QString& text)
{
    const QString path = QDir(test::scratchDir()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

} // namespace

// Word is chosen whenever it can be created, and "NENHUM" is the answer when neither suite can be.
// ProbeOpenOffice is recorded only in the cases where Word is absent.
TEST(DetectOfficeSuite, AnswersByTheFirstSuiteThatCanBeCreated)
{
    struct Case {
        bool word, openOffice;
        const char* expected;
    };
    for (const Case& c : {Case{true, true, "WORD"}, Case{true, false, "WORD"},
                          Case{false, true, "OPENOFFICE"}, Case{false, false, "NENHUM"}}) {
        FakeOfficeSuite suite;
        suite.wordInstalled = c.word;
        suite.openOfficeInstalled = c.openOffice;
        EXPECT_EQ(DetectOfficeSuite(suite), QLatin1String(c.expected)) << c.word << c.openOffice;
        // Detection starts nothing that stays.
        EXPECT_FALSE(suite.WordStarted());
        EXPECT_FALSE(suite.OpenOfficeStarted());
        // OpenOffice is asked only when Word cannot be created.
        EXPECT_EQ(suite.operations().contains(QStringLiteral("ProbeOpenOffice")), !c.word);
    }
}

// A probe listed in failing is treated as if that suite were missing, so the next suite is tried
// and no error escapes DetectOfficeSuite.
TEST(DetectOfficeSuite, AFailingProbeCountsAsNoSuite)
{
    FakeOfficeSuite suite;
    suite.wordInstalled = true;
    suite.failing = {QStringLiteral("ProbeWord")};
    EXPECT_EQ(DetectOfficeSuite(suite), QStringLiteral("OPENOFFICE"));
    suite.failing << QStringLiteral("ProbeOpenOffice");
    EXPECT_EQ(DetectOfficeSuite(suite), QStringLiteral("NENHUM"));
}

TEST(OfficeFileUrl, GivesFileUrlsWithForwardSlashes)
{
    EXPECT_EQ(OfficeFileUrl(QStringLiteral("/tmp/a/contrato.odt")),
              QStringLiteral("file:///tmp/a/contrato.odt"));
    EXPECT_EQ(OfficeFileUrl(QStringLiteral("tmp\\a\\contrato.odt")),
              QStringLiteral("file:///tmp/a/contrato.odt"));
    // Characters that mean something in a URL are encoded, so the office opens the right file.
    EXPECT_EQ(OfficeFileUrl(QStringLiteral("/tmp/meus docs/n#1 100%.odt")),
              QStringLiteral("file:///tmp/meus%20docs/n%231%20100%25.odt"));
}

TEST(OfficeProperty, IsAOneElementList)
{
    const OfficePropertyList props = OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true);
    ASSERT_EQ(props.size(), 1);
    EXPECT_EQ(props[0].Name, QStringLiteral("Hidden"));
    EXPECT_EQ(props[0].Value, QVariant(true));
}

// The return value counts every occurrence replaced, here 3 across three spellings. The inserted
// "<<NOME>>!" is not searched again, and a placeholder that is absent returns 0.
TEST(FakeOfficeSuite, OpenOfficeReplacesEveryOccurrenceIgnoringCase)
{
    FakeOfficeSuite suite;
    suite.OpenOfficeStart();
    const QString path = writeFile(QStringLiteral("c.txt"),
                                   QStringLiteral("<<NOME>> e <<Nome>> e <<nome>>; <<CIDADE>>"));
    auto doc = suite.OpenOfficeLoad(OfficeFileUrl(path), {});
    EXPECT_EQ(suite.OpenOfficeReplace(doc, QStringLiteral("<<NOME>>"), QStringLiteral("<<NOME>>!")), 3);
    EXPECT_EQ(suite.text(doc), QStringLiteral("<<NOME>>! e <<NOME>>! e <<NOME>>!; <<CIDADE>>"));
    EXPECT_EQ(suite.OpenOfficeReplace(doc, QStringLiteral("<<UF>>"), QStringLiteral("SP")), 0);
}

// Each call replaces only the first exact-case match and returns true. Once none is left it
// returns false, and <<a>> is never touched.
TEST(FakeOfficeSuite, WordReplacesOneOccurrencePerCallAndMindsCase)
{
    FakeOfficeSuite suite;
    suite.wordInstalled = true;
    suite.WordStart();
    auto doc = suite.WordOpen(writeFile(QStringLiteral("c.doc"), QStringLiteral("<<A>> <<A>> <<a>>")));
    EXPECT_TRUE(suite.WordReplace(doc, QStringLiteral("<<A>>"), QStringLiteral("x")));
    EXPECT_EQ(suite.text(doc), QStringLiteral("x <<A>> <<a>>"));
    EXPECT_TRUE(suite.WordReplace(doc, QStringLiteral("<<A>>"), QStringLiteral("x")));
    EXPECT_FALSE(suite.WordReplace(doc, QStringLiteral("<<A>>"), QStringLiteral("x")));
    EXPECT_EQ(suite.text(doc), QStringLiteral("x x <<a>>"));
}

// A second open of the held file throws until the first copy is saved under another name; the
// reopened document then shows the unfilled stored text. WordTypeText types into the second
// document, and WordClose writes it back to the stored path. After closing, a replace on it
// throws, and WordQuit leaves no document open.
TEST(FakeOfficeSuite, WordCannotOpenAFileItHoldsUntilSavedElsewhere)
{
    FakeOfficeSuite suite;
    suite.wordInstalled = true;
    suite.WordStart();
    const QString path = writeFile(QStringLiteral("contrato.doc"), QStringLiteral("<<A>>"));
    auto first = suite.WordOpen(path);
    EXPECT_THROW(suite.WordOpen(path), OfficeError);
    suite.WordReplace(first, QStringLiteral("<<A>>"), QStringLiteral("1"));
    suite.WordSaveAs(first, path + QStringLiteral("0.doc"));
    auto second = suite.WordOpen(path);
    EXPECT_EQ(suite.text(second), QStringLiteral("<<A>>"));
    EXPECT_EQ(readFile(path + QStringLiteral("0.doc")), QStringLiteral("1"));
    // Closing saves; quitting closes the rest without saving.
    suite.WordTypeText(QStringLiteral("Sr. "));
    suite.WordClose(second);
    EXPECT_EQ(readFile(path), QStringLiteral("Sr. <<A>>"));
    EXPECT_FALSE(suite.isOpen(second));
    EXPECT_THROW(suite.WordReplace(second, QStringLiteral("<<A>>"), {}), OfficeError);
    suite.WordQuit();
    EXPECT_FALSE(suite.WordStarted());
    EXPECT_EQ(suite.openDocumentCount(), 0);
}

// Setting an unknown printer name throws. The printed record keeps the printer, the CopyCount and
// the document text.
TEST(FakeOfficeSuite, PrintsOnTheChosenPrinterAndRefusesUnknownOnes)
{
    FakeOfficeSuite suite;
    suite.OpenOfficeStart();
    auto doc = suite.OpenOfficeLoad(OfficeFileUrl(writeFile(QStringLiteral("p.txt"), QStringLiteral("texto"))),
                                    OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true));
    EXPECT_TRUE(suite.isHidden(doc));
    EXPECT_THROW(suite.OpenOfficeSetPrinter(doc, OfficeSuite::OpenOfficeProperty(QStringLiteral("Name"),
                                                                                 QStringLiteral("Nenhuma"))),
                 OfficeError);
    suite.OpenOfficeSetPrinter(doc, OfficeSuite::OpenOfficeProperty(QStringLiteral("Name"), QStringLiteral("PDF")));
    suite.OpenOfficePrint(doc, OfficeSuite::OpenOfficeProperty(QStringLiteral("CopyCount"), 2));
    ASSERT_EQ(suite.printed.size(), 1);
    EXPECT_EQ(suite.printed[0].printer, QStringLiteral("PDF"));
    EXPECT_EQ(suite.printed[0].copies, 2);
    EXPECT_EQ(suite.printed[0].text, QStringLiteral("texto"));
}

// Loading before OpenOfficeStart throws. After OpenOfficeRelease the document can still be edited
// and stored, and the FilterName it was stored with is recorded. A second dispose of the same
// document throws.
TEST(FakeOfficeSuite, ReleaseKeepsLoadedDocumentsUntilDisposed)
{
    FakeOfficeSuite suite;
    EXPECT_THROW(suite.OpenOfficeLoad(OfficeFileUrl(writeFile(QStringLiteral("r.txt"), {})), {}), OfficeError);
    suite.OpenOfficeStart();
    const QString path = writeFile(QStringLiteral("r.txt"), QStringLiteral("abc"));
    auto doc = suite.OpenOfficeLoad(OfficeFileUrl(path), {});
    suite.OpenOfficeRelease();
    EXPECT_FALSE(suite.OpenOfficeStarted());
    suite.OpenOfficeInsertText(doc, QStringLiteral(">"));
    suite.OpenOfficeStore(doc, OfficeFileUrl(path + QStringLiteral(".doc")),
                          OfficeSuite::OpenOfficeProperty(QStringLiteral("FilterName"), QStringLiteral("MS Word 97")));
    EXPECT_EQ(readFile(path + QStringLiteral(".doc")), QStringLiteral(">abc"));
    EXPECT_EQ(suite.storeFilter, QStringLiteral("MS Word 97"));
    suite.OpenOfficeDispose(doc);
    EXPECT_THROW(suite.OpenOfficeDispose(doc), OfficeError);
}

// ProbeWord answers false and WordStart throws. With no OpenOffice start, loading throws as well.
TEST(LibreOfficeSuite, HasNoWord)
{
    LibreOfficeSuite suite;
    EXPECT_FALSE(suite.ProbeWord());
    EXPECT_THROW(suite.WordStart(), OfficeError);
    EXPECT_FALSE(suite.WordStarted());
    // Without a start there is no desktop to load into.
    EXPECT_FALSE(suite.OpenOfficeStarted());
    EXPECT_THROW(suite.OpenOfficeLoad(QStringLiteral("file:///nada.odt"), {}), OfficeError);
}

// While a factory is set, CreateOfficeSuite returns what that factory builds. Setting an empty
// function brings back the default, a LibreOfficeSuite.
TEST(OfficeSuiteFactory, CanBeReplacedAndRestored)
{
    SetOfficeSuiteFactory([] {
        auto fake = std::make_unique<FakeOfficeSuite>();
        fake->wordInstalled = true;
        return fake;
    });
    auto injected = CreateOfficeSuite();
    EXPECT_EQ(DetectOfficeSuite(*injected), QStringLiteral("WORD"));
    SetOfficeSuiteFactory({});
    auto system = CreateOfficeSuite();
    EXPECT_NE(dynamic_cast<LibreOfficeSuite*>(system.get()), nullptr);
}

// A printer name that does not exist counts as an empty queue rather than an error.
TEST(CountPrintJobs, IsZeroForAPrinterThatDoesNotExist)
{
    EXPECT_EQ(CountPrintJobs(QStringLiteral("velta-no-such-printer")), 0);
}
