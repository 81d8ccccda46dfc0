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

namespace {

// Runs velta-docs with the arguments; false with its output in `error` when it fails.
bool runVeltaDocs(const QStringList& args, QString* error)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = siblingProgram(QStringLiteral("velta-docs"),
                                           QStringLiteral(VELTA_DOCS_BUILT_AT));
    run.start(program, args);
    if (!run.waitForStarted()) {
        *error = QObject::tr("Não foi possível executar %1: %2").arg(program, run.errorString());
        return false;
    }
    run.waitForFinished(-1);
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        *error = QObject::tr("velta-docs %1 falhou:\n%2")
                     .arg(args.value(0), QString::fromLocal8Bit(run.readAll()).trimmed());
        return false;
    }
    return true;
}

} // namespace

bool ensure(QString* error)
{
    const QString path = databasePath();
    // A demo database made by an earlier build gains what the schema has gained since.
    if (QFileInfo::exists(path))
        return runVeltaDocs({QStringLiteral("upgrade-db"), QStringLiteral("--database"), path}, error);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QObject::tr("Não foi possível criar a pasta %1.").arg(QFileInfo(path).absolutePath());
        return false;
    }
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    if (!runVeltaDocs({QStringLiteral("init-db"), QStringLiteral("--database"), partial,
                       QStringLiteral("--demo"), QStringLiteral("--admin-user"), userName(),
                       QStringLiteral("--admin-password"), password()},
                      error)) {
        QFile::remove(partial);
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
