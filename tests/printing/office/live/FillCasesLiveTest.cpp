// The table of small .odt/.docx documents through the office (the path of .doc and .rtf
// templates, and of showing and printing), with the same expectations as the native filler;
// and natively filled copies opened by the office and converted to PDF.
#include "printing/NativeFiller.h"
#include "printing/office/DocumentFiller.h"
#include "printing/office/LibreOfficeSuite.h"
#include "support/FillCases.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>

using namespace velta;

namespace {

// Fixture for both suites below. The parameter picks the package format, which sets the file
// suffix and, in the office suite, the store filter.
class FillCasesLive : public ::testing::TestWithParam<NativeFormat> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP inside SetUp marks the test skipped and keeps its body from running, so no
        // test body ever uses suite_ without an installed office.
        if (!LibreOfficeSuite::OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or its SDK is not installed";
        // The office must be running before any load; every suite_ call in the test bodies depends
        // on this start.
        suite_.OpenOfficeStart();
        dir_ = test::scratchDir();
    }

    // Writes the bytes under the scratch folder and returns the path. A failed open is recorded as
    // a non-fatal failure, and the path is returned anyway.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(dir_).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // An unreadable file gives an empty byte array rather than an error, so the package checks
    // that follow are the ones that fail.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Wraps one named property in the list form that OpenOfficeLoad and OpenOfficeStore take.
    static OfficePropertyList props(const char* name, const QVariant& value)
    {
        return OfficeSuite::OpenOfficeProperty(QString::fromLatin1(name), value);
    }
    QString suffix() const { return NativeSuffix(GetParam()); }

    LibreOfficeSuite suite_;
    QString dir_;
};

// One office serves every case of a format (each test process starts its own).
class OfficeFillCases : public FillCasesLive {};
// Two empty subclasses let the same fixture be instantiated as two separately named suites with
// different bodies.
class NativeCopiesInTheOffice : public FillCasesLive {};

// Store filter for each format: the ODF text filter for Odt, the Office Open XML Word filter for
// anything else, so Docx round-trips in its own format.
const char* filterOf(NativeFormat f)
{
    return f == NativeFormat::Odt ? "writer8" : "MS Word 2007 XML";
}

// Names each instantiation after the format's suffix rather than its index, so a failure names the
// format it came from.
std::string formatName(const ::testing::TestParamInfo<NativeFormat>& info)
{
    return NativeSuffix(info.param).toStdString();
}

} // namespace

TEST_P(OfficeFillCases, FillEveryPlaceholderKeepingTheFormat)
{
    for (const test::FillCase& c : test::fillCases()) {
        // Tags every failure inside this iteration with the case name, since all cases share one
        // test.
        SCOPED_TRACE(c.name);
        const QString file = write(QStringLiteral("%1.%2").arg(QLatin1String(c.name), suffix()),
                                   test::makePackage(c.fixture, GetParam()));
        DocumentFiller filler(suite_);
        // Loaded hidden, so no window appears. The filled result is stored to a separate -copia
        // file, leaving the written input as only the load's source.
        OfficeDocumentPtr copy = suite_.OpenOfficeLoad(OfficeFileUrl(file), props("Hidden", true));
        filler.FillOpenOfficeCopy(copy, c.record);
        const QString out = QDir(dir_).filePath(QStringLiteral("%1-copia.%2").arg(QLatin1String(c.name), suffix()));
        suite_.OpenOfficeStore(copy, OfficeFileUrl(out), props("FilterName", QString::fromLatin1(filterOf(GetParam()))));
        // Disposed only after the store. Disposing first would leave no document to write.
        suite_.OpenOfficeDispose(copy);
        // checkCase returns an empty string when every expectation holds, and otherwise returns
        // the description streamed below.
        const QString problems = test::checkCase(c, test::readPackage(read(out)));
        EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, OfficeFillCases, ::testing::Values(NativeFormat::Odt, NativeFormat::Docx),
                         formatName);

// The copies the native filler made open in the office and print (to PDF) the expected text.
// Headers and footers of the following pages do not print on a one-page copy.
TEST_P(NativeCopiesInTheOffice, OpenAndConvertToPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const test::FillCase& c : test::fillCases()) {
        // A case is converted only if none of its paragraphs sits in a header or footer, as the
        // note above explains. std::all_of is true on an empty list, so a fixture with no
        // paragraphs is still converted.
        const bool printed = std::all_of(c.fixture.paragraphs.begin(), c.fixture.paragraphs.end(), [](const auto& p) {
            return p.place != test::Place::Header && p.place != test::Place::Footer;
        });
        if (!printed)
            continue;
        SCOPED_TRACE(c.name);
        const NativeTemplate tpl(test::makePackage(c.fixture, GetParam()));
        const QString file = QDir(dir_).filePath(QStringLiteral("%1-nativa.%2").arg(QLatin1String(c.name), suffix()));
        // The native filler writes the copy straight to file; the office only opens it and exports
        // it.
        tpl.FillTo(c.record, file);
        OfficeDocumentPtr copy = suite_.OpenOfficeLoad(OfficeFileUrl(file), props("Hidden", true));
        const QString pdf = QDir(dir_).filePath(QStringLiteral("%1-nativa.pdf").arg(QLatin1String(c.name)));
        suite_.OpenOfficeStore(copy, OfficeFileUrl(pdf), props("FilterName", QStringLiteral("writer_pdf_Export")));
        suite_.OpenOfficeDispose(copy);
        QProcess text;
        // With "-" as its output, pdftotext writes the extracted text to standard output, which is
        // read below.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        // ASSERT ends the whole test, not just this case, if pdftotext does not finish within 30
        // seconds.
        ASSERT_TRUE(text.waitForFinished(30000));
        // simplified() collapses whitespace runs into single spaces and trims the ends. Each
        // expectation is simplified the same way, so the PDF's line breaks do not break a match.
        const QString shown = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        for (const QString& e : c.expected)
            EXPECT_TRUE(shown.contains(e.simplified())) << e.toStdString() << "\n--- PDF:\n" << shown.toStdString();
        // Each "<<" left in the printed text counts as an unfilled placeholder. The count must
        // equal what the case expects to remain.
        EXPECT_EQ(shown.count(QStringLiteral("<<")), c.placeholdersLeft) << shown.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, NativeCopiesInTheOffice, ::testing::Values(NativeFormat::Odt, NativeFormat::Docx),
                         formatName);
