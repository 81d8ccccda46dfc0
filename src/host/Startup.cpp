#include "host/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace velta::host {

namespace {

const char* const kTranslatorName = "VeltaQtTranslator";

// A text of Qt's own that every translation of qtbase translates.
QString qtSample()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

bool UsableRuntimeDir(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

QString EnsureRuntimeDir()
{
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (UsableRuntimeDir(given))
        return given;
    // One folder per user, kept between runs; its name is known, so it is used only when it
    // is this user's own private folder (lstat: a link planted under that name is refused).
    const QString base = QDir::tempPath();
    QString dir = base + QStringLiteral("/velta-runtime-%1").arg(::geteuid());
    const QByteArray encoded = QFile::encodeName(dir);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    if (!UsableRuntimeDir(dir)) {
        // Taken by someone else, or with other permissions: a fresh folder of a random name.
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/velta-runtime-XXXXXX"));
        if (!::mkdtemp(pattern.data()))
            return QString();
        dir = QFile::decodeName(pattern);
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    return dir;
}

bool InstallQtTranslations()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (app->findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly))
        return true;
    // The host's own translation of Qt's texts stays in force.
    if (qtSample() != QLatin1String("Cancel"))
        return false;
    auto* translator = new QTranslator(app);
    translator->setObjectName(QLatin1String(kTranslatorName));
    if (!translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace velta::host
