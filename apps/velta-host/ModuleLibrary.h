#pragma once
// The module as the host sees it: a shared library with six C functions, loaded with dlopen.
#include "veltadocs.h"

#include <QString>
#include <QStringList>

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Where the host looks for the library, in order: the given path, $VELTA_MODULE, beside
    // the executable, ../lib beside it, and the build tree the host was built in.
    static QStringList candidates(const QString& given);

    // Loads the first candidate that exists and resolves the six functions; false with a
    // message in `error` when that fails.
    bool load(const QString& given, QString* error);
    // Unloads the library (after LibExit).
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    const QString& path() const { return path_; }

    VeltaScreenFn Ex_F_ModeloDocumento = nullptr;
    VeltaScreenFn Ex_F_ImprimeDocumento = nullptr;
    VeltaScreenFn Ex_F_GrupoDocumento = nullptr;
    VeltaSetEmpresaFn SetEmpresa = nullptr;
    VeltaDBSyncFn DBSync = nullptr;
    VeltaLibExitFn LibExit = nullptr;

private:
    void* handle_ = nullptr;
    QString path_;
};

// A program that lives beside the host (or in the build tree), such as velta-docs.
QString siblingProgram(const QString& name, const QString& builtAt);
