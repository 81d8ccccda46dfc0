#include "host/Module.h"

#include "host/Startup.h"

#include "framework/DialogService.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "printing/OfficeDocuments.h"
#include "printing/office/LibreOfficeSuite.h"
#include "session/Global_Library.h"
#include "session/ShortDate.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

namespace velta::host {

namespace {

struct ModuleState {
    QApplication* ownApplication = nullptr; // made by the module, when the host had none
    QPointer<QObject> application;
    QPointer<QWidget> window;
    bool started = false;

    // Runs when the library is unloaded (or the process ends): screens and the module's own
    // application object go with it. Nothing is released once the host's application object
    // is gone, since Qt objects cannot be destroyed without it.
    ~ModuleState()
    {
        if (!QCoreApplication::instance())
            return;
        delete window.data();
        delete application.data();
        delete ownApplication;
    }
};

ModuleState& state()
{
    static ModuleState s;
    return s;
}

// A host with no Qt application object gets one made by the module.
void EnsureApplication()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(app))
            throw std::runtime_error("veltadocs: the host's Qt application object has no "
                                     "widgets (QCoreApplication); the module needs a "
                                     "QApplication");
        return;
    }
    static int argc = 1;
    static char name[] = "veltadocs";
    static char* argv[] = {name, nullptr};
    EnsureRuntimeDir();
    state().ownApplication = new QApplication(argc, argv);
}

} // namespace

QObject* ModuleApplication()
{
    ModuleState& s = state();
    if (!s.application) {
        s.application = new QObject;
        s.application->setObjectName(QStringLiteral("VeltaDocs"));
    }
    return s.application;
}

QWidget* ModuleWindow()
{
    ModuleState& s = state();
    if (!s.window) {
        s.window = new QWidget;
        s.window->setObjectName(QStringLiteral("VeltaDocsWindow"));
        s.window->setWindowTitle(QStringLiteral("Velta Documentos"));
    }
    return s.window;
}

bool Started()
{
    return state().started && Global_Library;
}

void EnsureStarted()
{
    EnsureApplication();
    // Qt's own dialogs and key names in Portuguese, unless the host translates them itself.
    InstallQtTranslations();
    if (Started())
        return;
    if (!Global_Library)
        Global_Library = new TGlobal_Library(ModuleApplication());
    // The shared grid search dialog, after the session object whose connection it uses.
    CreateSharedSearchDialog(ModuleWindow());
    SetShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    state().started = true;
}

void LibExit()
{
    ReleaseSharedSearchDialog();
    // The office the document runs started ends with the module.
    ReleaseOfficeDocuments();
    LibreOfficeSuite::ShutdownOffice();
    delete Global_Library;
    Global_Library = nullptr;
    state().started = false;
}

void RunExport(const std::function<void()>& body, bool start) noexcept
{
    try {
        if (start)
            EnsureApplication();
    } catch (const std::exception& e) {
        // No application object means no error display: the standard error stream is all
        // that is left.
        std::fprintf(stderr, "%s\n", e.what());
        return;
    } catch (...) {
        return;
    }
    try {
        guarded([&] {
            if (start)
                EnsureStarted();
            body();
        });
    } catch (const std::exception& e) {
        // The error display itself failed.
        std::fprintf(stderr, "veltadocs: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "veltadocs: unknown error\n");
    }
}

} // namespace velta::host
