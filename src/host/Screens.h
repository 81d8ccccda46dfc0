#pragma once
// The three screens the host opens, and how they come to exist.
//
// Each screen is made by a factory that creates a new instance owned by `owner` (the
// module's application window), stores it in the screen's own global reference
// (F_ModeloDocumento, F_ImprimeDocumento, F_GrupoDocumento) and returns it. The module's
// factories are listed in ScreenFactories.cpp; tests may install their own.
#include <QDialog>
#include <QString>
#include <functional>

namespace velta::host {

enum class Screen { ModeloDocumento, ImprimeDocumento, GrupoDocumento };

using ScreenFactory = std::function<QDialog*(QWidget* owner)>;

// The screen's caption as the host's menu shows it ("Modelos de Documento", ...).
QString ScreenCaption(Screen screen);

// The factory in force for `screen` (empty when the screen is not part of this build).
ScreenFactory screenFactory(Screen screen);
// Installs `factory` for `screen` and returns the one it replaces.
ScreenFactory SetScreenFactory(Screen screen, ScreenFactory factory);

// The body of Ex_F_ModeloDocumento, Ex_F_ImprimeDocumento and Ex_F_GrupoDocumento: a new
// instance, remembered as the screen's most recent one, handed to LaunchScreen. Without a
// factory the user is told the screen is not available.
void OpenScreen(Screen screen, bool Modal);

// The instance most recently launched for `screen`, while it exists.
QDialog* CurrentScreen(Screen screen);

// The factories the module is built with (ScreenFactories.cpp).
ScreenFactory builtInScreenFactory(Screen screen);

} // namespace velta::host
