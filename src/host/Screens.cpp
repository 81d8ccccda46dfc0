/*
 * Keeps one slot per Screen value in a map that is created on first use. Each slot holds an
 * override flag, an installed factory and a guarded pointer to the last instance opened.
 * screenFactory prefers an installed factory over the built-in one, and SetScreenFactory records a
 * replacement. OpenScreen builds a dialog owned by the module window, remembers it and hands it to
 * LaunchScreen, or tells the user the screen is unavailable when the factory is empty.
 */
#include "host/Screens.h"

#include "framework/DialogService.h"
#include "host/Launcher.h"
#include "host/Module.h"

#include <QCoreApplication>
#include <QPointer>
#include <map>

namespace velta::host {

namespace {

struct Slot {
    // Separates "an empty factory was installed" from "nothing was installed", so an installed
    // empty factory still hides the built-in one.
    bool overridden = false;
    ScreenFactory factory;
    // A QPointer turns null once the dialog is destroyed, so CurrentScreen then returns nullptr.
    QPointer<QDialog> current;
};

Slot& slot(Screen screen)
{
    // operator[] inserts a default slot for a screen not seen before, so every lookup finds a
    // slot.
    static std::map<Screen, Slot> table;
    return table[screen];
}

QString tr(const char* text)
{
    return QCoreApplication::translate("velta::host::Screens", text);
}

} // namespace

QString ScreenCaption(Screen screen)
{
    switch (screen) {
    case Screen::ModeloDocumento:
        return tr("Modelos de Documento");
    case Screen::ImprimeDocumento:
        return tr("Impressão de Documentos");
    case Screen::GrupoDocumento:
        return tr("Grupos de Documento");
    }
    // Reached only for a value outside the enum, which gets an empty caption.
    return {};
}

ScreenFactory screenFactory(Screen screen)
{
    const Slot& s = slot(screen);
    return s.overridden ? s.factory : builtInScreenFactory(screen);
}

ScreenFactory SetScreenFactory(Screen screen, ScreenFactory factory)
{
    // Read before the slot is written, so the first replacement returns the built-in factory.
    ScreenFactory previous = screenFactory(screen);
    Slot& s = slot(screen);
    s.overridden = true;
    s.factory = std::move(factory);
    return previous;
}

void OpenScreen(Screen screen, bool Modal)
{
    const ScreenFactory factory = screenFactory(screen);
    if (!factory) {
        ShowMessage(tr("A tela \"%1\" ainda não está disponível nesta versão do módulo.")
                        .arg(ScreenCaption(screen)),
                    QString(), QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    QDialog* instance = factory(ModuleWindow());
    // Stored before the launch, so CurrentScreen already returns this instance while a modal
    // LaunchScreen is running.
    slot(screen).current = instance;
    LaunchScreen(instance, Modal);
}

QDialog* CurrentScreen(Screen screen)
{
    return slot(screen).current;
}

} // namespace velta::host
