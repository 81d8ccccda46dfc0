#pragma once
// What every program that shows the module's screens does around making its QApplication:
// a private runtime folder before it (Qt warns on the console without a usable one, as under
// root or outside a desktop session), and Qt's own texts in Brazilian Portuguese after it.
// Used by the module's entry functions, velta-host and velta-docs.
#include <QString>

namespace velta::host {

// Makes XDG_RUNTIME_DIR name a folder Qt accepts (a real folder owned by this user, mode
// 0700) when it is unset or unusable: a folder of this user's under the temporary folder,
// made when missing. Call before the QApplication is made. Returns the folder in force
// (empty when none could be made; Qt then falls back to its own and warns).
QString EnsureRuntimeDir();

// Whether `path` is a runtime folder Qt accepts without a warning.
bool UsableRuntimeDir(const QString& path);

// Installs Qt's Brazilian Portuguese translations (qtbase) on the application, once per
// application object, and only when the host has not installed a translation of Qt's texts
// of its own. Returns true when the application shows Qt's texts in Portuguese afterwards.
bool InstallQtTranslations();

} // namespace velta::host
