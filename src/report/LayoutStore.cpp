/*
 * Loads and saves layouts by name on top of each store's raw text. Loading treats a blank text as
 * an empty layout and parses anything else; saving validates the layout and writes its canonical
 * text. The memory store keeps the texts in a hash, and the folder store keeps one UTF-8 file per
 * name.
 */
#include "report/LayoutStore.h"

#include "report/LayoutFormat.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace velta::report {

Layout LayoutStore::load(const QString& name)
{
    const QString text = loadText(name);
    // Text that is only whitespace counts as empty too, so it never reaches the parser.
    if (text.trimmed().isEmpty())
        return emptyLayout();
    try {
        return readLayout(text);
    } catch (const LayoutError& e) {
        // Rethrows with the layout's name as the source, keeping the line number and message of
        // the parser's error.
        throw LayoutError(e.line(), e.message(), QStringLiteral("layout \"%1\"").arg(name));
    }
}

void LayoutStore::save(const QString& name, const Layout& layout)
{
    // Validating first means an invalid layout is refused before anything is stored.
    validateLayout(layout);
    saveText(name, writeLayout(layout));
}

QString MemoryLayoutStore::loadText(const QString& name)
{
    const auto it = texts_.constFind(name);
    if (it == texts_.cend())
        throw ReportError(QStringLiteral("there is no layout named \"%1\"").arg(name));
    return *it;
}

void MemoryLayoutStore::saveText(const QString& name, const QString& text) { texts_[name] = text; }

FolderLayoutStore::FolderLayoutStore(QString folder) : folder_(std::move(folder)) {}

QString FolderLayoutStore::pathOf(const QString& name) const
{
    // Refuses names that would reach outside the folder or make no usable file name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        throw ReportError(QStringLiteral("\"%1\" is not a valid layout name").arg(name));
    return QDir(folder_).filePath(name + QStringLiteral(".vrl"));
}

QString FolderLayoutStore::loadText(const QString& name)
{
    QFile f(pathOf(name));
    // Every open failure is reported this way, whatever its cause.
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("there is no layout named \"%1\"").arg(name));
    return QString::fromUtf8(f.readAll());
}

void FolderLayoutStore::saveText(const QString& name, const QString& text)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old layout file as it was.
    QSaveFile f(pathOf(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw ReportError(QStringLiteral("cannot save the layout \"%1\": %2").arg(name, f.errorString()));
}

} // namespace velta::report
