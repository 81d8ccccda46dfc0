/*
 * Helpers that find fixture files under the source tree, read them as UTF-8 text, and render a
 * fixture layout over the CSV data folder with a fixed print date, so repeated renderings come out
 * the same.
 */
#include "ReportFixtures.h"

#include "report/LayoutFormat.h"
#include "report/Renderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velta::report::test {

QString fixturePath(const QString& relative)
{
    // The source directory is fixed at build time, so fixtures are found whatever the working
    // directory is.
    return QDir(QStringLiteral(VELTA_SOURCE_DIR "/tests/report/fixtures")).filePath(relative);
}

QString readText(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty string, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QDateTime fixedPrintDate() { return QDateTime(QDate(2024, 3, 5), QTime(10, 30)); }

std::shared_ptr<Document> renderFixture(const QString& name)
{
    const QString path = fixturePath(QStringLiteral("good/%1.vrl").arg(name));
    const Layout layout = readLayoutFile(path);
    PipelineSet pipes;
    loadCsvFolder(pipes, fixturePath(QStringLiteral("data")));
    RenderOptions opt;
    opt.printDateTime = fixedPrintDate();
    opt.baseDir = QFileInfo(path).absolutePath();
    return renderReport(layout, pipes, opt);
}

} // namespace velta::report::test
