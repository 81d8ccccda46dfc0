// Hostile layouts and data given to `velta-docs render`: each run is a child process held to an
// address-space and a CPU-time limit (setrlimit), so a case that costs gigabytes or minutes
// fails here instead of passing slowly. A limit that is reached must end the run with an error
// that names it, never with a silent cut or a hang.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr rlim_t kAddressSpace = rlim_t(1200) * 1024 * 1024;  // the old drawing took 3.9 GB
constexpr rlim_t kCpuSeconds = 25;  // the old header check took 56 s

QByteArray layoutWith(const QByteArray& bands)
{
    return "VeltaReport 1\n"
           "report name=\"Hostil\" locale=pt_BR\n"
           "page paper=a4 orientation=portrait margins=10,10,10,10\n"
           + bands;
}

// A section over the pipeline T whose one field shows T.TEXTO in a 100 x 15 mm box.
QByteArray fieldLayout(const QByteArray& how)
{
    return layoutWith("section id=1 pipeline=\"T\"\n"
                      "  detail id=2 height=20\n"
                      "    field id=3 rect=0,0,100,15 pipeline=\"T\" field=\"TEXTO\" " + how + "\n"
                      "  end\n"
                      "end\n");
}

QByteArray imageLayout(const QByteArray& file)
{
    return layoutWith("title id=1 height=40\n"
                      "  text id=2 rect=0,0,100,6 text=\"Logotipo\"\n"
                      "  image id=7 rect=0,10,40,30 source=file file=\"" + file + "\"\n"
                      "end\n");
}

QByteArray oneCell(const QByteArray& text)
{
    return "ID:int,TEXTO\n1,\"" + text + "\"\n";
}

struct Hostile {
    const char* name;
    std::function<QByteArray()> layout;
    std::function<QByteArray()> csv;              // T.csv of the data folder; none when empty
    std::function<void(const QDir&)> prepare;     // more files beside the layout
    int exitCode;
    QStringList errorNames;                        // what the error must name
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class HostileInput : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, EndsWithinBoundsAndSaysWhichLimitItReached)
{
    const Hostile& h = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir dir(tmp.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("data")));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    write(dir.filePath(QStringLiteral("r.vrl")), h.layout());
    if (h.csv)
        write(dir.filePath(QStringLiteral("data/T.csv")), h.csv());
    if (h.prepare)
        h.prepare(dir);

    QProcess p;
    p.setChildProcessModifier([] {
#ifndef __SANITIZE_ADDRESS__
        // (A sanitized build reserves terabytes of shadow memory up front: there the plain
        // build's run is what holds memory to the bound.)
        const rlimit as{kAddressSpace, kAddressSpace};
        setrlimit(RLIMIT_AS, &as);
#endif
        const rlimit cpu{kCpuSeconds, kCpuSeconds};
        setrlimit(RLIMIT_CPU, &cpu);
    });
    const QString out = dir.filePath(QStringLiteral("out.png"));
    // Standard input stays an open pipe that nobody writes: reading it would wait forever.
    p.start(QStringLiteral(VELTA_BINARY_DIR "/apps/velta-docs/velta-docs"),
            {QStringLiteral("render"), QStringLiteral("--layout"), dir.filePath(QStringLiteral("r.vrl")),
             QStringLiteral("--data"), dir.filePath(QStringLiteral("data")), QStringLiteral("--output"),
             out, QStringLiteral("--dpi"), QStringLiteral("50")});
    ASSERT_TRUE(p.waitForStarted());
    const bool ended = p.waitForFinished(int(kCpuSeconds + 20) * 1000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the run hung";
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a signal (a limit of the harness)";
    EXPECT_EQ(p.exitCode(), h.exitCode) << err.toStdString();
    for (const QString& name : h.errorNames)
        EXPECT_TRUE(err.contains(name)) << "the error does not name " << name.toStdString() << ": "
                                        << err.toStdString();
    if (h.exitCode == 0) {
        // The text is really drawn: an empty page would be a failure passed off as success.
        const QImage img(out);
        ASSERT_FALSE(img.isNull());
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += img.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(inked, 300);
    } else {
        EXPECT_FALSE(QFile::exists(out));
    }
}

QByteArray words60MB()
{
    return QByteArray("palavra ").repeated(7'500'000);
}

QByteArray manyLines(int n)
{
    QByteArray text;
    text.reserve(n * 13);
    for (int i = 1; i <= n; ++i)
        text += "linha " + QByteArray::number(i) + '\n';
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Render, HostileInput,
    ::testing::Values(
        Hostile{"SixtyMegabytesInOneFixedField", [] { return fieldLayout("wrap=yes"); },
                [] { return oneCell(words60MB()); }, {}, 0, {}},
        Hostile{"SixtyMegabytesOnOneLine", [] { return fieldLayout(""); },
                [] { return oneCell(QByteArray("x").repeated(60'000'000)); }, {}, 0, {}},
        Hostile{"SixtyMegabytesInTheLayoutItself",
                [] {
                    return layoutWith("title id=1 height=20\n  text id=2 rect=0,0,100,15 text=\""
                                      + words60MB() + "\" wrap=yes\nend\n");
                },
                {}, {}, 0, {}},
        Hostile{"AGrowingTextOfSixtyMegabytes", [] { return fieldLayout("grow=yes"); },
                [] { return oneCell(words60MB()); }, {}, 1,
                {QStringLiteral("element 3"), QStringLiteral("100000 lines")}},
        Hostile{"AGrowingTextOf150000Lines", [] { return fieldLayout("grow=yes"); },
                [] { return oneCell(manyLines(150'000)); }, {}, 1,
                {QStringLiteral("element 3"), QStringLiteral("100000 lines")}},
        Hostile{"AnImageThatIsAFifo", [] { return imageLayout("tubo.png"); }, {},
                [](const QDir& d) {
                    ASSERT_EQ(mkfifo(QFile::encodeName(d.filePath(QStringLiteral("tubo.png"))), 0600), 0);
                },
                1, {QStringLiteral("tubo.png"), QStringLiteral("element 7"),
                    QStringLiteral("not a regular file")}},
        Hostile{"AnImageThatIsStandardInput", [] { return imageLayout("/dev/stdin"); }, {}, {}, 1,
                {QStringLiteral("/dev/stdin"), QStringLiteral("element 7"),
                 QStringLiteral("not a regular file")}},
        Hostile{"AnImageLargerThanTheBound", [] { return imageLayout("enorme.png"); }, {},
                [](const QDir& d) {
                    // Sparse: 40 MB long, nothing written.
                    QFile f(d.filePath(QStringLiteral("enorme.png")));
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    ASSERT_TRUE(f.resize(40 * 1024 * 1024));
                },
                1, {QStringLiteral("enorme.png"), QStringLiteral("element 7"),
                    QStringLiteral("33554432 bytes")}},
        Hostile{"AHeaderOf100000ColumnsNamingOneTwice", [] { return fieldLayout(""); },
                [] {
                    QByteArray header;
                    for (int i = 1; i < 100'000; ++i)
                        header += "COLUNA" + QByteArray::number(i) + ',';
                    return header + "coluna99999\n";
                },
                {}, 1, {QStringLiteral("T.csv"), QStringLiteral("coluna99999 is named twice")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
