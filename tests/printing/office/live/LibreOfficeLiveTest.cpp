// The bridge against the real LibreOffice: filling copies of a document, the watchdog, the
// printer checks and, where CUPS has a virtual PDF printer, printing. Skipped where the office
// is not installed.
#include "printing/office/LibreOfficeSuite.h"
#include "printing/office/PrintQueue.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>

using namespace velta;

namespace {

// Property list that loads a document without showing a window.
OfficePropertyList hidden()
{
    return OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true);
}

// Property list that picks the export filter used by OpenOfficeStore.
OfficePropertyList filter(const char* name)
{
    return OfficeSuite::OpenOfficeProperty(QStringLiteral("FilterName"), QString::fromLatin1(name));
}

// Each test gets a fresh scratch folder and starts the office. Tests that kill the office rely on
// OpenOfficeStart to bring up a new one.
class LibreOfficeLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!LibreOfficeSuite::OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or its SDK is not installed";
        dir_ = test::scratchDir();
        suite_.OpenOfficeStart();
    }

    // Resolves a file name inside this test's scratch folder.
    QString path(const QString& name) const { return QDir(dir_).filePath(name); }

    // A contract made by the office itself: a new text document, typed in and stored as .odt.
    QString makeFixture()
    {
        // The private:factory/swriter URL makes the office open a new empty text document instead
        // of loading a file.
        auto doc = suite_.OpenOfficeLoad(QStringLiteral("private:factory/swriter"), hidden());
        // CLIENTE_NOME appears twice and Cidade in mixed case. The replace counts the tests expect
        // (2, then 1 each) depend on this exact text.
        suite_.OpenOfficeInsertText(
            doc, QStringLiteral("Contrato de <<CLIENTE_NOME>> em <<Cidade>>; valor <<VALOR>>; "
                                "obs <<OBS>>; repete <<CLIENTE_NOME>>."));
        const QString file = path(QStringLiteral("contrato.odt"));
        suite_.OpenOfficeStore(doc, OfficeFileUrl(file), filter("writer8"));
        suite_.OpenOfficeDispose(doc);
        return file;
    }

    // Each call loads the file fresh and disposes it afterwards, so it reads what is stored on
    // disk and not an open copy.
    QString textOf(const QString& file)
    {
        auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(file), hidden());
        const QString text = suite_.OpenOfficeText(doc);
        suite_.OpenOfficeDispose(doc);
        return text;
    }

    LibreOfficeSuite suite_;
    QString dir_;
};

// A CUPS queue that prints to PDF: VELTA_TEST_PRINTER, or the first cups-pdf queue.
QString pdfPrinter()
{
    // The environment variable wins over discovery. When it is set, CUPS is not queried at all.
    const QString fromEnv = qEnvironmentVariable("VELTA_TEST_PRINTER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    cups_dest_t* dests = nullptr;
    // cupsGetDests2 allocates the destination array and returns its length. The array is released
    // by cupsFreeDests below.
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QString found;
    // The loop stops at the first destination whose device URI uses the cups-pdf backend.
    for (int i = 0; i < n && found.isEmpty(); ++i) {
        const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
        if (uri && QByteArray(uri).startsWith("cups-pdf:"))
            found = QString::fromUtf8(dests[i].name);
    }
    cupsFreeDests(n, dests);
    return found;
}

// The completed jobs of printer and the id of the last one.
std::pair<int, int> completedJobs(const QString& printer)
{
    cups_job_t* jobs = nullptr;
    // Passing 0 for the "my jobs" argument asks for every user's completed jobs on this printer,
    // not only the caller's.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.toUtf8().constData(), 0,
                               CUPS_WHICHJOBS_COMPLETED);
    int last = 0;
    for (int i = 0; i < n; ++i)
        last = std::max(last, jobs[i].id);
    // The job array is freed only when there were jobs.
    if (n > 0)
        cupsFreeJobs(n, jobs);
    // A negative count is reported as 0. With no jobs, the last id is 0 as well. The caller uses
    // the id to find the PDF file that job wrote.
    return {n > 0 ? n : 0, last};
}

// Waits until the process is in the stopped state.
bool stopped(qint64 pid)
{
    // Polls for about five seconds (100 tries, 50 ms apart). A /proc stat line reads "pid (comm)
    // state …", so the field after the first ')' begins with the state letter, and 'T' means
    // stopped.
    for (int i = 0; i < 100; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().split(')').value(1).trimmed().startsWith('T'))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The private folder of an office process: where its profile is, as its command line says.
QString privateFolderOf(qint64 pid)
{
    // /proc cmdline holds the arguments separated by NUL bytes.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& arg : cmdline.readAll().split('\0'))
        if (arg.startsWith("-env:UserInstallation="))
            return QFileInfo(QUrl(QString::fromUtf8(arg.mid(22))).toLocalFile()).path();
    return {};
}

} // namespace

// Beyond detection, the shared office must already be running with a real process id after SetUp.
TEST_F(LibreOfficeLive, DetectsOpenOffice)
{
    EXPECT_EQ(DetectOfficeSuite(suite_), QStringLiteral("OPENOFFICE"));
    EXPECT_TRUE(suite_.OpenOfficeStarted());
    EXPECT_GT(LibreOfficeSuite::OfficeProcessId(), 0);
}

TEST_F(LibreOfficeLive, FillsOneCopyPerRecordInWord97Files)
{
    const QString fixture = makeFixture();
    // The first record leaves OBS empty, and the second puts the OBS placeholder inside its own
    // value. This checks that an empty value is accepted and that a replacement is not searched
    // again.
    const QList<QStringList> records{{QStringLiteral("Ana Souza"), QStringLiteral("Recife"), QStringLiteral("10,50"), {}},
                                     {QStringLiteral("Bruno Lima"), QStringLiteral("Natal"), QStringLiteral("20,00"), QStringLiteral("<<OBS>> citado")},
                                     {QStringLiteral("Carla Dias"), QStringLiteral("Belém"), QStringLiteral("30,75"), QStringLiteral("ok")}};
    const QStringList fields{QStringLiteral("<<CLIENTE_NOME>>"), QStringLiteral("<<CIDADE>>"),
                             QStringLiteral("<<VALOR>>"), QStringLiteral("<<OBS>>")};
    for (int i = 0; i < records.size(); ++i) {
        // Every record loads the stored fixture again, so each copy starts from untouched
        // placeholders instead of the previous copy's text.
        auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(fixture), hidden());
        // CLIENTE_NOME occurs twice in the fixture, so the count is 2.
        EXPECT_EQ(suite_.OpenOfficeReplace(doc, fields[0], records[i][0]), 2);
        // The document holds <<Cidade>>: the search ignores case.
        EXPECT_EQ(suite_.OpenOfficeReplace(doc, fields[1], records[i][1]), 1);
        EXPECT_EQ(suite_.OpenOfficeReplace(doc, fields[2], records[i][2]), 1);
        // A value holding its own placeholder is put in once, not searched again.
        EXPECT_EQ(suite_.OpenOfficeReplace(doc, fields[3], records[i][3]), 1);
        // A placeholder that is not in the document returns a count of 0 and does not throw.
        EXPECT_EQ(suite_.OpenOfficeReplace(doc, QStringLiteral("<<NADA>>"), QStringLiteral("x")), 0);
        // Stored in the Word 97 binary format, the path that .doc templates take.
        suite_.OpenOfficeStore(doc, OfficeFileUrl(path(QStringLiteral("copia%1.doc").arg(i))),
                               filter("MS Word 97"));
        suite_.OpenOfficeDispose(doc);
    }
    for (int i = 0; i < records.size(); ++i) {
        const QString text = textOf(path(QStringLiteral("copia%1.doc").arg(i)));
        // QString::arg with several arguments fills every %1, so both occurrences of the name are
        // filled from a single argument.
        EXPECT_EQ(text, QStringLiteral("Contrato de %1 em %2; valor %3; obs %4; repete %1.")
                            .arg(records[i][0], records[i][1], records[i][2], records[i][3]));
    }
    // The stored document itself is untouched.
    EXPECT_TRUE(textOf(fixture).contains(QStringLiteral("<<CLIENTE_NOME>>")));
}

TEST_F(LibreOfficeLive, InsertsAtTheViewCursorOfAVisibleDocument)
{
    const QString fixture = makeFixture();
    // Empty properties load a visible document. A freshly loaded document's view cursor is at its
    // start, so the inserted text must come first.
    auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(fixture), {});
    suite_.OpenOfficeInsertText(doc, QStringLiteral("<<DATA>> "));
    EXPECT_TRUE(suite_.OpenOfficeText(doc).startsWith(QStringLiteral("<<DATA>> Contrato de")));
    suite_.OpenOfficeDispose(doc);
    // Once a document is disposed, any further call on it throws OfficeError instead of reaching a
    // document that no longer exists.
    EXPECT_THROW(suite_.OpenOfficeText(doc), OfficeError);
}

TEST_F(LibreOfficeLive, RefusesAPrinterTheOfficeDoesNotKnow)
{
    auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(makeFixture()), hidden());
    // An unknown printer name is refused with OfficeError when it is set, not later when printing.
    EXPECT_THROW(suite_.OpenOfficeSetPrinter(
                     doc, OfficeSuite::OpenOfficeProperty(QStringLiteral("Name"),
                                                          QStringLiteral("velta-no-such-printer"))),
                 OfficeError);
    // The document is still usable after the refusal and is disposed normally.
    suite_.OpenOfficeDispose(doc);
}

TEST_F(LibreOfficeLive, FailsAMissingFileAndGoesOn)
{
    // A missing file fails only this load. The next load and replace on the same suite still work.
    EXPECT_THROW(suite_.OpenOfficeLoad(OfficeFileUrl(path(QStringLiteral("nao-existe.odt"))), hidden()),
                 OfficeError);
    auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(makeFixture()), hidden());
    EXPECT_EQ(suite_.OpenOfficeReplace(doc, QStringLiteral("<<VALOR>>"), QStringLiteral("1")), 1);
}

TEST_F(LibreOfficeLive, AHungOfficeIsKilledAndTheNextStartBringsUpAFreshOne)
{
    auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(makeFixture()), hidden());
    // OfficeProcessId is static, so every suite in the process shares one office process. That is
    // why the second suite below reaches the document loaded by suite_.
    const qint64 pid = LibreOfficeSuite::OfficeProcessId();
    ASSERT_GT(pid, 0);

    // A second suite with its own options. It is the one expected to time out against the stopped
    // office.
    LibreOfficeSuite impatient(LibreOfficeOptions{60000, 1500});
    impatient.OpenOfficeStart();
    ::kill(static_cast<pid_t>(pid), SIGSTOP);  // the office stops answering
    // Confirms the process is actually stopped before the call, so the timeout comes from the
    // office's silence and not from a race with the signal.
    ASSERT_TRUE(stopped(pid));
    EXPECT_THROW(impatient.OpenOfficeReplace(doc, QStringLiteral("<<VALOR>>"), QStringLiteral("1")),
                 OfficeTimeoutError);
    // After the timeout the office process is gone: its id reads 0.
    EXPECT_EQ(LibreOfficeSuite::OfficeProcessId(), 0);
    // Documents of the dead office fail cleanly.
    EXPECT_THROW(suite_.OpenOfficeReplace(doc, QStringLiteral("<<VALOR>>"), QStringLiteral("1")),
                 OfficeError);

    // A start on the original suite brings up a new office with a different process id. The
    // fixture stored earlier is still on disk for it.
    suite_.OpenOfficeStart();
    EXPECT_NE(LibreOfficeSuite::OfficeProcessId(), pid);
    auto again = suite_.OpenOfficeLoad(OfficeFileUrl(path(QStringLiteral("contrato.odt"))), hidden());
    EXPECT_EQ(suite_.OpenOfficeReplace(again, QStringLiteral("<<VALOR>>"), QStringLiteral("1")), 1);
}

// Asked to end, the office quits by itself, even with a filled copy still open, and takes
// its pipe sockets (in the system's temporary folder) and its private folder with it.
TEST_F(LibreOfficeLive, EndsWhenAskedAndLeavesNothingBehind)
{
    auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(makeFixture()), hidden());
    EXPECT_EQ(suite_.OpenOfficeReplace(doc, QStringLiteral("<<VALOR>>"), QStringLiteral("1")), 1);
    const qint64 pid = LibreOfficeSuite::OfficeProcessId();
    // The sockets are captured while the office runs, to check after shutdown that each of them is
    // gone.
    const QStringList sockets = LibreOfficeSuite::OfficeSockets();
    ASSERT_GE(sockets.size(), 1);
    // Exactly one of the sockets is the connection's own named pipe.
    EXPECT_EQ(sockets.filter(QStringLiteral("velta_office_")).size(), 1) << "the connection's pipe";
    for (const QString& s : sockets)
        EXPECT_TRUE(QFileInfo::exists(s)) << s.toStdString();
    // Read while the process is alive, since its /proc entry disappears once it exits.
    const QString profile = privateFolderOf(pid);
    ASSERT_FALSE(profile.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(profile + QStringLiteral("/tmp")));

    // ShutdownOffice returns true when the office ends on its own; false means it had to be
    // killed.
    EXPECT_TRUE(LibreOfficeSuite::ShutdownOffice()) << "the office had to be killed";
    EXPECT_EQ(LibreOfficeSuite::OfficeProcessId(), 0);
    for (const QString& s : sockets)
        EXPECT_FALSE(QFileInfo::exists(s)) << s.toStdString();
    EXPECT_FALSE(QFileInfo::exists(profile));
    // With no office running, shutting down does nothing and still returns true.
    EXPECT_TRUE(LibreOfficeSuite::ShutdownOffice());  // none runs: nothing to do
}

TEST_F(LibreOfficeLive, AnOfficeThatDiedFailsItsCallsAndIsStartedAgain)
{
    auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(makeFixture()), hidden());
    const qint64 pid = LibreOfficeSuite::OfficeProcessId();
    const QStringList sockets = LibreOfficeSuite::OfficeSockets();
    // The sockets and profile are captured before the kill, because the /proc entry goes away with
    // the process.
    const QString profile = privateFolderOf(pid);
    ASSERT_FALSE(sockets.isEmpty());
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Calls fail cleanly from the moment the connection breaks.
    EXPECT_THROW(
        for (int i = 0; i < 5000; ++i)
            suite_.OpenOfficeReplace(doc, QStringLiteral("<<VALOR>>"), QStringLiteral("<<VALOR>>")),
        OfficeError);
    // Started again at once, even while the old process may still be on its way out.
    suite_.OpenOfficeStart();
    // The restart must not wait for the killed process. It gets a new id, and the dead office's
    // sockets and profile must already be removed.
    EXPECT_NE(LibreOfficeSuite::OfficeProcessId(), pid);
    // What the killed office left is gone.
    for (const QString& s : sockets)
        EXPECT_FALSE(QFileInfo::exists(s)) << s.toStdString();
    EXPECT_FALSE(QFileInfo::exists(profile));
    // The new office loads the fixture written before the kill and fills it normally.
    auto again = suite_.OpenOfficeLoad(OfficeFileUrl(path(QStringLiteral("contrato.odt"))), hidden());
    EXPECT_EQ(suite_.OpenOfficeReplace(again, QStringLiteral("<<VALOR>>"), QStringLiteral("1")), 1);
    ::kill(static_cast<pid_t>(LibreOfficeSuite::OfficeProcessId()), SIGKILL);
    // Called right after the second office is killed; the test expects ProbeOpenOffice to return
    // true.
    EXPECT_TRUE(suite_.ProbeOpenOffice());
}

TEST_F(LibreOfficeLive, PrintsOneCopyOnAVirtualPdfPrinterAndTheQueueEmpties)
{
    const QString printer = pdfPrinter();
    // Printing is checked only where a PDF queue exists. Without one, the test is skipped rather
    // than failed.
    if (printer.isEmpty())
        GTEST_SKIP() << "no CUPS printer that prints to PDF (scripts/test adds one when run as root)";
    auto doc = suite_.OpenOfficeLoad(OfficeFileUrl(makeFixture()), hidden());
    // The replace count is not checked here; this test is only about the print job.
    suite_.OpenOfficeReplace(doc, QStringLiteral("<<CLIENTE_NOME>>"), QStringLiteral("Ana"));
    // Completed jobs are counted before printing, so the check below counts only the job this test
    // adds.
    const int before = completedJobs(printer).first;
    suite_.OpenOfficeSetPrinter(doc, OfficeSuite::OpenOfficeProperty(QStringLiteral("Name"), printer));
    suite_.OpenOfficePrint(doc, OfficeSuite::OpenOfficeProperty(QStringLiteral("CopyCount"), 1));
    QElapsedTimer waited;
    waited.start();
    // Waits up to 60 seconds, polling every 100 ms, for the queue to empty. The EXPECT that
    // follows fails the test if it never empties.
    while (CountPrintJobs(printer) > 0 && waited.elapsed() < 60000)
        QThread::msleep(100);
    EXPECT_EQ(CountPrintJobs(printer), 0);
    // after is the new completed-job count; job is the highest completed job id, which is taken to
    // be this print.
    const auto [after, job] = completedJobs(printer);
    EXPECT_EQ(after, before + 1);
    suite_.OpenOfficeDispose(doc);
    // The PDF printer writes into the owner's PDF folder; leave nothing behind.
    const QDir pdfs(QDir::home().filePath(QStringLiteral("PDF")));
    // The PDF written for the job is found by its id in the file name and removed.
    for (const QString& f : pdfs.entryList({QStringLiteral("*job_%1.pdf").arg(job)}, QDir::Files))
        QFile::remove(pdfs.filePath(f));
}

