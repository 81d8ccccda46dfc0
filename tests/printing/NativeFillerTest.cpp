// Filling .odt and .docx copies without an office: the shared table of documents (placeholders
// in every place real documents hold them) and what the package keeps.
#include "printing/NativeFiller.h"
#include "support/FillCases.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

using namespace velta;

namespace {

struct Param {
    test::FillCase fill;
    NativeFormat format;
};

// gtest finds this overload through argument-dependent lookup in this namespace and uses it to
// print a failing parameter, so a case named X shows as "X (docx)".
void PrintTo(const Param& p, std::ostream* os)
{
    *os << p.fill.name << (p.format == NativeFormat::Odt ? " (odt)" : " (docx)");
}

// Crosses every fill case with both formats, case first: cases A and B give A odt, A docx, B odt,
// B docx, so n cases make 2n tests.
std::vector<Param> params()
{
    std::vector<Param> out;
    for (const test::FillCase& c : test::fillCases())
        for (NativeFormat f : {NativeFormat::Odt, NativeFormat::Docx})
            out.push_back({c, f});
    return out;
}

class NativeFillCases : public ::testing::TestWithParam<Param> {};

// The raw (compressed) bytes of every entry, by name, and the names in order.
struct RawEntries {
    // Entry names in archive order, so comparing two lists checks both which entries exist and
    // their order.
    QStringList names;
    QHash<QString, QByteArray> raw;
    QHash<QString, int> method;
};
// Reads every entry of an in-memory zip without inflating it, so two packages can be compared for
// entries copied as stored rather than recompressed; an unreadable package gives an empty result.
RawEntries rawEntries(const QByteArray& package)
{
    RawEntries out;
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 libzip does not take ownership of the buffer, so package must stay alive until
    // zip_discard.
    zip_source_t* src = zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        const QString name = QString::fromUtf8(st.name);
        QByteArray bytes(qsizetype(st.comp_size), '\0');
        // ZIP_FL_COMPRESSED makes zip_fread return the comp_size bytes as stored instead of
        // decompressed data.
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        zip_fread(f, bytes.data(), st.comp_size);
        zip_fclose(f);
        out.names << name;
        out.raw.insert(name, bytes);
        out.method.insert(name, st.comp_method);
    }
    zip_discard(z);
    return out;
}

} // namespace

// Builds the case's fixture in the given format, fills it with the case's record and hands the
// read-back copy to the shared checker, whose returned text lists every problem; empty means the
// case passed.
TEST_P(NativeFillCases, FillsEveryPlaceholderKeepingTheFormat)
{
    const Param& p = GetParam();
    const QByteArray package = test::makePackage(p.fill.fixture, p.format);
    // Stops when detection disagrees with the format the package was built in, since filling would
    // then exercise the wrong path.
    ASSERT_EQ(NativeFormatOf(package), p.format);
    const NativeTemplate tpl(package);
    const QByteArray copy = tpl.Fill(p.fill.record);
    const QString problems = test::checkCase(p.fill, test::readPackage(copy));
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

// Names each instance after its case plus _odt or _docx; gtest needs these names unique and made
// only of letters, digits and underscores, which holds only if the case names are.
INSTANTIATE_TEST_SUITE_P(Documents, NativeFillCases, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(info.param.fill.name)
                                 + (info.param.format == NativeFormat::Odt ? "_odt" : "_docx");
                         });

TEST(NativeFiller, ATemplateFillsManyCopiesEachWithItsOwnRecord)
{
    // Two distinct placeholders in the body and NOME again in the header: two names, three
    // occurrences.
    const test::Fixture f{{{test::Place::Body, {test::Run{QStringLiteral("<<NOME>> mora em <<CIDADE>>.")}}},
                           {test::Place::Header, {test::Run{QStringLiteral("<<NOME>>")}}}}};
    for (NativeFormat format : {NativeFormat::Odt, NativeFormat::Docx}) {
        const NativeTemplate tpl(test::makePackage(f, format));
        // Names are listed once each in order of first appearance, while the count includes the
        // header's repeat.
        EXPECT_EQ(tpl.placeholderNames(), (QStringList{QStringLiteral("NOME"), QStringLiteral("CIDADE")}));
        EXPECT_EQ(tpl.placeholderCount(), 3);
        // The file count after the inner loop relies on this directory holding nothing but this
        // format's three copies.
        const QString dir = test::scratchDir();
        for (int i = 0; i < 3; ++i) {
            const QString path = QDir(dir).filePath(QStringLiteral("copia%1.%2").arg(i).arg(NativeSuffix(format)));
            tpl.FillTo({{QStringLiteral("NOME"), QStringLiteral("Pessoa %1").arg(i)},
                        {QStringLiteral("CIDADE"), QStringLiteral("Cidade %1").arg(i)}},
                       path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = test::readPackage(file.readAll()).text;
            EXPECT_TRUE(text.contains(QStringLiteral("Pessoa %1 mora em Cidade %1.").arg(i))) << text.toStdString();
            // Once in the body and once in the header, so the header placeholder was filled from
            // the same record.
            EXPECT_EQ(text.count(QStringLiteral("Pessoa")), 2);
            EXPECT_FALSE(text.contains(QStringLiteral("<<")));
        }
        // No file is left under another name beside the copies.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 3);
    }
}

TEST(NativeFiller, EntriesWithoutTextAreCopiedByteForByteAndInOrder)
{
    const test::Fixture f{{{test::Place::Body, {test::Run{QStringLiteral("<<NOME>>")}}}}};
    for (NativeFormat format : {NativeFormat::Odt, NativeFormat::Docx}) {
        const QByteArray package = test::makePackage(f, format);
        const QByteArray copy = NativeTemplate(package).Fill({{QStringLiteral("NOME"), QStringLiteral("Ana")}});
        const RawEntries before = rawEntries(package);
        const RawEntries after = rawEntries(copy);
        ASSERT_EQ(after.names, before.names);
        int same = 0;
        for (const QString& name : before.names) {
            // The format's text part must change because its placeholder was replaced; every other
            // entry must come through untouched.
            const bool text = name == QLatin1String("content.xml") || name == QLatin1String("word/document.xml");
            if (text) {
                EXPECT_NE(after.raw.value(name), before.raw.value(name));
                continue;
            }
            // Identical compressed bytes and method mean the entry was copied as stored, not
            // inflated and compressed again.
            EXPECT_EQ(after.raw.value(name), before.raw.value(name)) << name.toStdString();
            EXPECT_EQ(after.method.value(name), before.method.value(name)) << name.toStdString();
            ++same;
        }
        // Keeps the test from passing on a package that holds little besides its text part.
        EXPECT_GE(same, 3);
        if (format == NativeFormat::Odt) {
            // OpenDocument asks for the media type first and stored.
            EXPECT_EQ(after.names.value(0), QStringLiteral("mimetype"));
            EXPECT_EQ(after.method.value(QStringLiteral("mimetype")), ZIP_CM_STORE);
        }
    }
}

TEST(NativeFiller, TellsTextPackagesFromEverythingElse)
{
    EXPECT_EQ(NativeFormatOf(QByteArray("{\\rtf1\\ansi <<NOME>>}")), NativeFormat::None);
    // A non-zip binary header padded to 608 bytes is refused too, as is empty input.
    EXPECT_EQ(NativeFormatOf(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0')), NativeFormat::None);
    EXPECT_EQ(NativeFormatOf(QByteArray()), NativeFormat::None);
    EXPECT_THROW(NativeTemplate(QByteArray("{\\rtf1 <<NOME>>}")), NativeFillError);

    // A package whose text part is damaged is refused with a message naming the part.
    QByteArray damaged = test::makePackage(test::Fixture{{{test::Place::Body, {test::Run{QStringLiteral("x")}}}}},
                                           NativeFormat::Odt);
    // The intact package is accepted, so the throw expected below comes from the truncated
    // content.xml alone.
    const NativeTemplate good(damaged);
    Q_UNUSED(good);
    try {
        // Same package, content.xml cut short.
        zip_error_t error;
        zip_error_init(&error);
        // An empty buffer source that, opened with ZIP_TRUNCATE, receives the new archive when it
        // is closed.
        zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
        // An extra reference keeps zip_close from freeing the source; its bytes are read back
        // afterwards and the reference dropped by zip_source_free.
        zip_source_keep(src);
        static const char mime[] = "application/vnd.oasis.opendocument.text";
        // The body element is opened and never closed, so the XML is not well-formed.
        static const char content[] = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"><office:body>";
        zip_file_add(z, "mimetype", zip_source_buffer(z, mime, sizeof mime - 1, 0), 0);
        zip_file_add(z, "content.xml", zip_source_buffer(z, content, sizeof content - 1, 0), 0);
        zip_close(z);
        // Reopens the written source, seeks to its end to learn the size, then rewinds and reads
        // the whole archive into damaged.
        zip_source_open(src);
        zip_source_seek(src, 0, SEEK_END);
        damaged.resize(qsizetype(zip_source_tell(src)));
        zip_source_seek(src, 0, SEEK_SET);
        zip_source_read(src, damaged.data(), zip_uint64_t(damaged.size()));
        zip_source_close(src);
        zip_source_free(src);
        zip_error_fini(&error);
        NativeTemplate bad(damaged);
        ADD_FAILURE() << "a damaged content.xml was accepted";
    } catch (const NativeFillError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("content.xml"))) << e.what();
    }
}

TEST(NativeFiller, ACopyThatCannotBeWrittenFailsWithoutLeavingAFile)
{
    const NativeTemplate tpl(test::makePackage(test::Fixture{{{test::Place::Body, {test::Run{QStringLiteral("<<NOME>>")}}}}},
                                               NativeFormat::Docx));
    // The nao-existe folder is never created, so writing the copy must fail and leave no partial
    // file.
    const QString missing = QDir(test::scratchDir()).filePath(QStringLiteral("nao-existe/copia.docx"));
    EXPECT_THROW(tpl.FillTo({{QStringLiteral("NOME"), QStringLiteral("Ana")}}, missing), NativeFillError);
    EXPECT_FALSE(QFile::exists(missing));
}
