/*
 * Finds the module's shared library in a list of candidate paths, opens it with dlopen and
 * resolves its six exported functions into public pointers. A load succeeds only when all six are
 * found. The handle and pointers are cleared together by unload, which the destructor also runs.
 * siblingProgram finds another program the same way: beside the host first, then the build tree,
 * then the search path.
 */
#include "ModuleLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

#ifndef VELTA_MODULE_FILE
// The file name searched for when the build defines none.
#define VELTA_MODULE_FILE "libveltadocs.so"
#endif
#ifndef VELTA_MODULE_BUILT_AT
#define VELTA_MODULE_BUILT_AT ""
#endif

ModuleLibrary::~ModuleLibrary()
{
    unload();
}

QStringList ModuleLibrary::candidates(const QString& given)
{
    if (!given.isEmpty())
        return {given};
    QStringList paths;
    const QString fromEnvironment = qEnvironmentVariable("VELTA_MODULE");
    if (!fromEnvironment.isEmpty())
        paths << fromEnvironment;
    const QDir here(QCoreApplication::applicationDirPath());
    paths << here.filePath(QStringLiteral(VELTA_MODULE_FILE))
          << here.filePath(QStringLiteral("../lib/" VELTA_MODULE_FILE));
    // The macro is a string literal, so testing its first character skips it when it is empty.
    if (*VELTA_MODULE_BUILT_AT)
        paths << QStringLiteral(VELTA_MODULE_BUILT_AT);
    return paths;
}

bool ModuleLibrary::load(const QString& given, QString* error)
{
    const QStringList paths = candidates(given);
    QString path;
    for (const QString& candidate : paths)
        if (QFileInfo::exists(candidate)) {
            path = QFileInfo(candidate).absoluteFilePath();
            break;
        }
    if (path.isEmpty()) {
        *error = QObject::tr("Módulo %1 não encontrado. Procurado em:\n%2")
                     .arg(QStringLiteral(VELTA_MODULE_FILE), paths.join(QLatin1Char('\n')));
        return false;
    }
    // RTLD_NOW resolves every undefined symbol at load time, so a library with missing
    // dependencies fails here rather than at its first call; RTLD_LOCAL keeps its symbols out of
    // global lookup.
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        *error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    const auto resolve = [this](const char* name) { return dlsym(handle_, name); };
    Ex_F_ModeloDocumento = reinterpret_cast<VeltaScreenFn>(resolve("Ex_F_ModeloDocumento"));
    Ex_F_ImprimeDocumento = reinterpret_cast<VeltaScreenFn>(resolve("Ex_F_ImprimeDocumento"));
    Ex_F_GrupoDocumento = reinterpret_cast<VeltaScreenFn>(resolve("Ex_F_GrupoDocumento"));
    SetEmpresa = reinterpret_cast<VeltaSetEmpresaFn>(resolve("SetEmpresa"));
    DBSync = reinterpret_cast<VeltaDBSyncFn>(resolve("DBSync"));
    LibExit = reinterpret_cast<VeltaLibExitFn>(resolve("LibExit"));
    // A library missing any of the six functions is unloaded again, which leaves loaded() false
    // and every pointer null.
    if (!Ex_F_ModeloDocumento || !Ex_F_ImprimeDocumento || !Ex_F_GrupoDocumento || !SetEmpresa
        || !DBSync || !LibExit) {
        *error = QObject::tr("%1 não exporta as seis funções do módulo.").arg(path);
        unload();
        return false;
    }
    path_ = path;
    return true;
}

void ModuleLibrary::unload()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    // Cleared together with the handle, so no pointer is left pointing into an unmapped library.
    Ex_F_ModeloDocumento = Ex_F_ImprimeDocumento = Ex_F_GrupoDocumento = nullptr;
    SetEmpresa = nullptr;
    DBSync = nullptr;
    LibExit = nullptr;
}

// The order is: executable beside the host, then the build-tree path if it is executable, then the
// bare name, which QProcess looks up on the search path.
QString siblingProgram(const QString& name, const QString& builtAt)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(beside).isExecutable())
        return beside;
    if (!builtAt.isEmpty() && QFileInfo(builtAt).isExecutable())
        return builtAt;
    return name; // left to the search path
}
