#include "DemoDatabase.h"

#include "ModuleLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

#ifndef VELTA_DOCS_BUILT_AT
#define VELTA_DOCS_BUILT_AT ""
#endif

namespace demo {

QString databasePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("demo.sqlite"));
}

// The demo database is a sample for trying the module on one machine; its administrator's
// password is no secret and is told in the README.
QString userName()
{
    return QStringLiteral("DEMO");
}

QString password()
{
    return QStringLiteral("demo");
}

bool ensure(QString* error)
{
    const QString path = databasePath();
    if (QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QObject::tr("Não foi possível criar a pasta %1.").arg(QFileInfo(path).absolutePath());
        return false;
    }
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);

    QProcess initDb;
    initDb.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = siblingProgram(QStringLiteral("velta-docs"),
                                           QStringLiteral(VELTA_DOCS_BUILT_AT));
    initDb.start(program, {QStringLiteral("init-db"), QStringLiteral("--database"), partial,
                           QStringLiteral("--demo"), QStringLiteral("--admin-user"), userName(),
                           QStringLiteral("--admin-password"), password()});
    if (!initDb.waitForStarted()) {
        *error = QObject::tr("Não foi possível executar %1: %2").arg(program, initDb.errorString());
        return false;
    }
    initDb.waitForFinished(-1);
    if (initDb.exitStatus() != QProcess::NormalExit || initDb.exitCode() != 0) {
        QFile::remove(partial);
        *error = QObject::tr("velta-docs init-db falhou:\n%1")
                     .arg(QString::fromLocal8Bit(initDb.readAll()).trimmed());
        return false;
    }
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        *error = QObject::tr("Não foi possível gravar %1.").arg(path);
        return false;
    }
    return true;
}

} // namespace demo
