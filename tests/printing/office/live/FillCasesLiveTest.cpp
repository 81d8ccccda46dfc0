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

using namespace velta;

namespace {

struct Param {
    test::FillCase fill;
    NativeFormat format;
};

void PrintTo(const Param& p, std::ostream* os)
{
    *os << p.fill.name << (p.format == NativeFormat::Odt ? " (odt)" : " (docx)");
}

std::vector<Param> params()
{
    std::vector<Param> out;
    for (const test::FillCase& c : test::fillCases())
        for (NativeFormat f : {NativeFormat::Odt, NativeFormat::Docx})
            out.push_back({c, f});
    return out;
}

std::string paramName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(info.param.fill.name) + (info.param.format == NativeFormat::Odt ? "_odt" : "_docx");
}

class FillCasesLive : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        if (!LibreOfficeSuite::OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or its SDK is not installed";
        suite_.OpenOfficeStart();
        dir_ = test::scratchDir();
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(dir_).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static OfficePropertyList props(const char* name, const QVariant& value)
    {
        return OfficeSuite::OpenOfficeProperty(QString::fromLatin1(name), value);
    }

    LibreOfficeSuite suite_;
    QString dir_;
};

class OfficeFillCases : public FillCasesLive {};
class NativeCopiesInTheOffice : public FillCasesLive {};

QString suffix(NativeFormat f)
{
    return NativeSuffix(f);
}

const char* filterOf(NativeFormat f)
{
    return f == NativeFormat::Odt ? "writer8" : "MS Word 2007 XML";
}

} // namespace

TEST_P(OfficeFillCases, FillsEveryPlaceholderKeepingTheFormat)
{
    const Param& p = GetParam();
    const QString file = write(QStringLiteral("modelo.") + suffix(p.format), test::makePackage(p.fill.fixture, p.format));
    DocumentFiller filler(suite_);
    OfficeDocumentPtr copy = suite_.OpenOfficeLoad(OfficeFileUrl(file), props("Hidden", true));
    filler.FillOpenOfficeCopy(copy, p.fill.record);
    const QString out = QDir(dir_).filePath(QStringLiteral("copia.") + suffix(p.format));
    suite_.OpenOfficeStore(copy, OfficeFileUrl(out), props("FilterName", QString::fromLatin1(filterOf(p.format))));
    suite_.OpenOfficeDispose(copy);
    const QString problems = test::checkCase(p.fill, test::readPackage(read(out)));
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Documents, OfficeFillCases, ::testing::ValuesIn(params()), paramName);

// The copy the native filler made opens in the office and prints (to PDF) the expected text.
TEST_P(NativeCopiesInTheOffice, OpenAndConvertToPdf)
{
    const Param& p = GetParam();
    for (const test::Paragraph& para : p.fill.fixture.paragraphs)
        if (para.place == test::Place::Header || para.place == test::Place::Footer)
            GTEST_SKIP() << "a one-page copy prints no header or footer of the following pages";
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const NativeTemplate tpl(test::makePackage(p.fill.fixture, p.format));
    const QString file = QDir(dir_).filePath(QStringLiteral("nativa.") + suffix(p.format));
    tpl.FillTo(p.fill.record, file);
    OfficeDocumentPtr copy = suite_.OpenOfficeLoad(OfficeFileUrl(file), props("Hidden", true));
    const QString pdf = QDir(dir_).filePath(QStringLiteral("nativa.pdf"));
    suite_.OpenOfficeStore(copy, OfficeFileUrl(pdf), props("FilterName", QStringLiteral("writer_pdf_Export")));
    suite_.OpenOfficeDispose(copy);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const QString& e : p.fill.expected)
        EXPECT_TRUE(shown.contains(e.simplified())) << e.toStdString() << "\n--- PDF:\n" << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("<<")), p.fill.placeholdersLeft) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Documents, NativeCopiesInTheOffice, ::testing::ValuesIn(params()), paramName);
