#pragma once
// Opening one of the module's screens, and the server clock it checks against first.
#include <QDateTime>
#include <functional>

class QDialog;

namespace velta {

// The database server's current date and time (opens the connection when it is closed).
// Errors propagate unchanged.
QDateTime ServerDateTime();

// Opens `screen`, an instance owned by the module's application window.
//
// Both clocks are read first, in either mode. Modeless: the screen is shown and the call
// returns at once; closing it only hides it. Modal: when the server's clock and the local
// one differ by more than three hours either way, a warning is shown instead of the screen;
// otherwise the screen is shown modally until the user closes it. A modal launch releases the
// screen before returning. An error reading the server's clock propagates and leaves the
// screen unshown.
void LaunchScreen(QDialog* screen, bool Modal);

namespace host {

// Whether two clock readings are close enough for a modal launch: at most three hours apart,
// either way (exactly three hours is still close enough).
bool ClocksAgree(const QDateTime& server, const QDateTime& local);

// The clocks the launcher reads. Tests replace them for their scope.
struct LaunchClocks {
    std::function<QDateTime()> server; // default: ServerDateTime()
    std::function<QDateTime()> local;  // default: QDateTime::currentDateTime()
};

class ScopedLaunchClocks {
public:
    explicit ScopedLaunchClocks(LaunchClocks clocks);
    ~ScopedLaunchClocks();
    ScopedLaunchClocks(const ScopedLaunchClocks&) = delete;
    ScopedLaunchClocks& operator=(const ScopedLaunchClocks&) = delete;

private:
    LaunchClocks previous_;
};

} // namespace host
} // namespace velta
