// The layout text format: exact round trips, and refusal of malformed input with the line named.
#include "ReportFixtures.h"

#include "report/LayoutFormat.h"
#include "report/LayoutStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace velta::report;
using namespace velta::report::test;

namespace {

QStringList goodFixtures()
{
    return QDir(fixturePath(QStringLiteral("good"))).entryList({QStringLiteral("*.vrl")}, QDir::Files,
                                                                QDir::Name);
}

// Reads each file in good/ and writes it straight back; the output must match the file's text
// character for character, and reading that output must give an equal layout. Every good fixture
// must therefore already be in exactly the form writeLayout produces.
TEST(LayoutFormat, EveryGoodFixtureReadsAndWritesBackTheSameText)
{
    const QStringList files = goodFixtures();
    // Needs at least four fixtures, so an empty or misplaced fixture folder cannot pass by running
    // the loop zero times.
    ASSERT_GE(files.size(), 4);
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        const QString text = readText(fixturePath(QStringLiteral("good/") + f));
        Layout layout;
        ASSERT_NO_THROW(layout = readLayout(text));
        EXPECT_EQ(writeLayout(layout).toStdString(), text.toStdString());
        EXPECT_EQ(readLayout(writeLayout(layout)), layout);
    }
}

// Builds a layout that sets many attributes away from their defaults, then checks that write, read
// and a second write agree.
TEST(LayoutFormat, ABuiltLayoutSurvivesWriteAndRead)
{
    Layout l;
    // The name holds a quote, a backslash, a newline and a tab. The writer must escape each of
    // them inside the quoted value, and the reader must undo the escape.
    l.name = QStringLiteral("Aspas \" barras \\ e\nquebras\tde linha");
    l.page.paper = PaperSize::Custom;
    l.page.customWidth = 12345;
    l.page.customHeight = 20001;
    l.page.orientation = Orientation::Landscape;
    l.page.marginLeft = 5;
    l.links.push_back({QStringLiteral("D"), QStringLiteral("M"), QStringLiteral("ID"),
                       QStringLiteral("ID_M")});
    Band t;
    t.id = 1;
    t.kind = BandKind::Title;
    t.height = 1234;
    t.keepTogether = t.pageBreakBefore = t.repeat = true;
    Element e;
    e.id = 2;
    e.kind = ElementKind::Total;
    e.rect = {1, 2, 3, 4};
    e.pipeline = QStringLiteral("M");
    e.field = QStringLiteral("V");
    e.func = TotalFunc::Max;
    e.reset = TotalReset::Group;
    e.resetGroup = 5;
    e.format = QStringLiteral("#,##0.00");
    e.font = {QStringLiteral("DejaVu Serif"), 7.25, true, true, true};
    e.align = HAlign::Right;
    e.valign = VAlign::Bottom;
    e.color = QColor(0x12, 0x34, 0x56);
    e.wrap = e.grow = true;
    t.elements.push_back(e);
    Element img;
    img.id = 3;
    img.kind = ElementKind::Image;
    img.imageSource = ImageSource::Embedded;
    // The length of 10 is given so that the bytes after the NUL are kept. Embedded image data
    // therefore has to survive bytes 0x00 and 0xff on its way through the text format.
    img.imageData = QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10);
    img.scale = ImageScale::Stretch;
    img.pen = 0;
    t.elements.push_back(img);
    l.title = t;
    Section s;
    s.id = 4;
    s.pipeline = QStringLiteral("M");
    Group g;
    g.id = 5;
    g.field = QStringLiteral("K");
    g.footer = Band{6, BandKind::GroupFooter, 100, false, false, false, {}};
    s.groups.push_back(g);
    s.detail = Band{7, BandKind::Detail, 500, false, false, false, {}};
    // A child section over pipeline D, whose detail band 9 is only 1 high. It sits under M, which
    // matches the link D to M added above.
    s.children.push_back(Section{8, QStringLiteral("D"), {}, Band{9, BandKind::Detail, 1, false, false, false, {}}, {}});
    l.body = s;
    l.pageHeader = Band{10, BandKind::PageHeader, 0, false, false, false, {}};

    const QString text = writeLayout(l);
    const Layout back = readLayout(text);
    EXPECT_EQ(back, l) << text.toStdString();
    // Writing the read-back layout must give the same text again, so the written form is stable.
    EXPECT_EQ(writeLayout(back), text);
    // The ids used run from 1 to 10, the page header being 10. nextId gives one above the highest,
    // 11.
    EXPECT_EQ(l.nextId(), 11);
    ASSERT_NE(l.findElement(2), nullptr);
    // Finding band 9 means findBand searches the detail bands of nested child sections, not only
    // the top-level bands.
    EXPECT_EQ(l.findBand(9)->height, 1);
    EXPECT_TRUE(text.startsWith(QLatin1String("VeltaReport 1\n")));
}

// One malformed fixture: its file in bad/, the line the error must report, and words its message
// must contain.
struct BadCase {
    const char* file;
    int line;
    const char* words;
};

TEST(LayoutFormat, NegativeFixturesAreRefusedNamingTheLine)
{
    const BadCase cases[] = {
        {"version.vrl", 1, "unsupported layout version '2'"},
        {"binary.vrl", 1, "not valid UTF-8"},
        {"truncated.vrl", 5, "ends inside 'title' opened at line 4"},
        {"huge_number.vrl", 2, "'height' must be a length"},
        {"unknown_key.vrl", 3, "unknown attribute 'colour' for 'text'"},
        {"duplicate_id.vrl", 5, "id 2 is used twice"},
        {"unterminated.vrl", 3, "unterminated text"},
        {"bad_group.vrl", 0, "not a group of this layout"},
        {"margins.vrl", 2, "margins leave less than 10 mm"},
        {"unknown_element.vrl", 3, "unknown element 'bogus'"},
        {"deep_nesting.vrl", 50, "nested deeper than 16"},
    };
    QStringList covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Records each file that has a case, so the check at the end fails when a new fixture is
        // added to bad/ without an entry here.
        covered << QString::fromLatin1(c.file);
        try {
            readLayoutFile(fixturePath(QStringLiteral("bad/") + QLatin1String(c.file)));
            ADD_FAILURE() << "accepted";
        } catch (const LayoutError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_TRUE(e.text().contains(QLatin1String(c.words))) << e.what();
            // The message must start with the file name, so it names both the file and the line.
            EXPECT_TRUE(e.text().startsWith(QLatin1String(c.file))) << e.what();
        }
    }
    // Every negative fixture has its case.
    for (const QString& f : QDir(fixturePath(QStringLiteral("bad"))).entryList(QDir::Files))
        EXPECT_TRUE(covered.contains(f)) << f.toStdString();
}

// Malformed text given directly to readLayout. Only the words of each message are checked, not the
// line.
TEST(LayoutFormat, MalformedLinesAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty layout"},
        {"Velta\n", "not a layout"},
        {"VeltaReport 1\nreport name=\"a\" name=\"b\"\n", "given twice"},
        {"VeltaReport 1\nreport name=\"a\"x\n", "expected a space after"},
        {"VeltaReport 1\nreport name=a\"b\n", "misplaced quote"},
        {"VeltaReport 1\nreport =x\n", "expected name=value, found '=x'"},
        {"VeltaReport 1\n=x\n", "expected a keyword"},
        {"VeltaReport 1\nreport name\n", "expected name=value"},
        {"VeltaReport 1\nreport name=\"\\q\"\n", "unknown escape"},
        {"VeltaReport 1\nreport name=\"\\u12\"\n", "bad \\u escape"},
        {"VeltaReport 1\nend\n", "'end' without an open block"},
        {"VeltaReport 1\ntitle id=0 height=1\nend\n", "'id' must be a whole number from 1"},
        {"VeltaReport 1\ntitle id=1 height=1.234\nend\n", "at most two decimals"},
        {"VeltaReport 1\ntitle id=1 height=-1\nend\n", "must be a length"},
        {"VeltaReport 1\ntitle id=1\nend\n", "needs the attribute 'height'"},
        {"VeltaReport 1\ntitle id=1 height=1 repeat=maybe\nend\n", "must be yes or no"},
        {"VeltaReport 1\ntitle id=1 height=1\n  text id=2 rect=0,0,1 text=\"\"\nend\n", "four lengths"},
        {"VeltaReport 1\ntitle id=1 height=1\n  text id=2 rect=0,0,1,1 text=\"\" color=red\nend\n", "colour #rrggbb"},
        {"VeltaReport 1\ntitle id=1 height=1\n  total id=2 rect=0,0,1,1 func=sum pipeline=\"A\"\nend\n", "needs the attribute 'field'"},
        {"VeltaReport 1\ntitle id=1 height=1\n  image id=2 rect=0,0,1,1 source=layout data=@@@\nend\n", "not valid base64"},
        {"VeltaReport 1\ntitle id=1 height=1\n  text id=2 rect=0,0,1,1 text=\"\" size=0.5\nend\n", "'size' must be a length"},
        {"VeltaReport 1\nsection id=1\nend\n", "has no detail"},
        {"VeltaReport 1\nsection id=1\n  detail id=2 height=1\n  end\n  group id=3\n  end\nend\n", "groups come before"},
        {"VeltaReport 1\ntitle id=1 height=1\nend\ntitle id=2 height=1\nend\n", "'title' given twice"},
        {"VeltaReport 1\nsection id=1 pipeline=\"A\"\n  detail id=2 height=1\n    total id=3 rect=0,0,1,1 func=count pipeline=\"A\" reset=report group=1\n  end\nend\n", "only for reset=group"},
        {"VeltaReport 1\nreport name=\"\x01\"\n", "control character"},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        try {
            readLayout(QByteArray(text));
            ADD_FAILURE() << "accepted";
        } catch (const LayoutError& e) {
            EXPECT_TRUE(e.text().contains(QLatin1String(words))) << e.what();
        }
    }
}

// Cut and corrupted versions of every good fixture are either read or refused, never more.
TEST(LayoutFormat, CorruptedFixturesNeverCrash)
{
    // Fixed seed 42, so every run tries the same cuts and corruptions, and a failure repeats
    // exactly.
    QRandomGenerator rng(42);
    for (const QString& f : goodFixtures()) {
        const QByteArray good = readText(fixturePath(QStringLiteral("good/") + f)).toUtf8();
        for (int i = 0; i < 200; ++i) {
            // The bound of size + 1 makes the cut length range from 0 to the whole file. Both an
            // empty text and an uncut one can occur.
            QByteArray bad = good.left(rng.bounded(good.size() + 1));
            // On odd iterations, one byte of the cut text is also replaced by any value from 0 to
            // 255, which can give invalid UTF-8 or control characters. An empty cut has no byte to
            // replace.
            if (i % 2 && !bad.isEmpty())
                bad[rng.bounded(bad.size())] = char(rng.bounded(256));
            try {
                const Layout l = readLayout(bad);
                // Whatever is accepted must still make an exact round trip through writeLayout.
                EXPECT_EQ(readLayout(writeLayout(l)), l);
            } catch (const LayoutError& e) {
                // A refusal must still carry a message.
                EXPECT_FALSE(e.text().isEmpty());
            }
        }
    }
}

// The two stores: an in-memory map from name to layout, and a folder that stores each layout under
// its name.
TEST(LayoutStore, StoresLayoutsByNameInMemoryAndInFolders)
{
    const Layout layout = readLayoutFile(fixturePath(QStringLiteral("good/bands.vrl")));
    MemoryLayoutStore mem;
    // Loading a name that was never saved throws instead of returning a default layout.
    EXPECT_THROW(mem.load(QStringLiteral("Pedidos")), ReportError);
    mem.save(QStringLiteral("Pedidos"), layout);
    EXPECT_EQ(mem.load(QStringLiteral("Pedidos")), layout);
    mem.saveText(QStringLiteral("Vazio"), QString());
    // Text saved as empty loads as emptyLayout(), not as an error.
    EXPECT_EQ(mem.load(QStringLiteral("Vazio")), emptyLayout());
    mem.saveText(QStringLiteral("Ruim"), QStringLiteral("VeltaReport 1\nbogus\n"));
    try {
        mem.load(QStringLiteral("Ruim"));
        ADD_FAILURE();
    } catch (const LayoutError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("layout \"Ruim\", line 2: unknown keyword 'bogus' at the top level"));
    }

    // The process id in the folder name keeps test runs in parallel processes from sharing a
    // folder.
    const QString dir = QDir::temp().filePath(QStringLiteral("velta-report-store-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(dir);
    FolderLayoutStore folder(dir);
    // Names with spaces and non-ASCII letters must still save and load.
    folder.save(QStringLiteral("Relatório de pedidos"), layout);
    EXPECT_EQ(folder.load(QStringLiteral("Relatório de pedidos")), layout);
    // Names that are empty, are "..", or contain a slash are refused on save.
    for (const char* bad : {"", "..", "a/b", "../x"})
        EXPECT_THROW(folder.save(QString::fromLatin1(bad), layout), ReportError) << bad;
    QDir(dir).removeRecursively();
}

} // namespace
