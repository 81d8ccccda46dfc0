#pragma once
// The module's own objects and their life: the application object, the hidden window that
// owns every screen, the session object, and the guard every exported function runs in.
#include <functional>

class QObject;
class QWidget;

namespace velta::host {

// Start-up, run on the first exported call (the library's load itself makes no Qt objects,
// since the host may create its application object only after loading the module):
//   - makes a QApplication when the host has none;
//   - creates Global_Library, owned by the module's application object (connection closed);
//   - sets the short date format to "dd/mm/yyyy".
// Later calls find everything in place. Nothing touches the database here.
void EnsureStarted();
bool Started();

// The module's application object: owner of the session object and module-wide objects.
QObject* ModuleApplication();
// The module's application window: hidden, created on first use, parent of every screen.
// Screens live as long as it does, that is until the library is unloaded.
QWidget* ModuleWindow();

// Releases the module-wide objects in order (the shared search dialog, then Global_Library,
// which closes its connections). Screens still open stay until the library is unloaded.
void LibExit();

// Runs the body of an exported function. Starts the module first (unless `start` is false);
// an exception from the body goes to the module's error display and the call returns
// normally, so no C++ exception ever reaches the host.
void RunExport(const std::function<void()>& body, bool start = true) noexcept;

} // namespace velta::host
