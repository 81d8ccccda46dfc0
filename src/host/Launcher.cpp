/*
 * Opens a screen either modelessly or modally, reading the server clock and the local clock
 * through a shared, replaceable pair of functions. The modal path deletes the screen on every way
 * out and shows a warning instead when the clocks differ by more than three hours.
 * ScopedLaunchClocks swaps that pair for one scope.
 */
#include "host/Launcher.h"

#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "session/Global_Library.h"
#include "session/Statements.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

namespace velta {

namespace {

// A function-local static, so the pair is built on first use and shared by LaunchScreen and
// ScopedLaunchClocks.
host::LaunchClocks& clocks()
{
    static host::LaunchClocks c{[] { return ServerDateTime(); },
                                [] { return QDateTime::currentDateTime(); }};
    return c;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("velta::LaunchScreen", text);
}

} // namespace

QDateTime ServerDateTime()
{
    db::Connection& connection = *Global_Library->DBXConnection;
    db::Query q(connection, sqlOf(Stmt::ServerDateTime, connection));
    q.Open();
    q.next();
    const QDateTime value = q.value(QStringLiteral("Data")).toDateTime();
    q.Close();
    return value;
}

void LaunchScreen(QDialog* screen, bool Modal)
{
    // Both clocks are read before the mode is checked, so an error from the server read leaves
    // even a modeless screen unshown.
    const QDateTime server = clocks().server();
    const QDateTime local = clocks().local();
    if (!Modal) {
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        screen->raise();
        screen->activateWindow();
        return;
    }
    // The screen is released on every way out of a modal launch, including an error inside
    // it; QPointer covers a screen that deleted itself.
    const QPointer<QDialog> owned(screen);
    // Holds a reference to the QPointer and deletes data(), which is null if the screen already
    // deleted itself, and deleting null does nothing.
    struct Release {
        const QPointer<QDialog>& screen;
        ~Release() { delete screen.data(); }
    } releaseOnExit{owned};
    if (!host::ClocksAgree(server, local)) {
        ShowMessage(tr("Data/hora do servidor é muito diferente do computador local."), QString(),
                    QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    ShowModal(*screen);
}

namespace host {

bool ClocksAgree(const QDateTime& server, const QDateTime& local)
{
    constexpr qint64 threeHours = 3LL * 60 * 60 * 1000;
    // This is server minus local in milliseconds: server 14:00 and local 10:30 give 12,600,000,
    // above 10,800,000, so false.
    const qint64 ahead = local.msecsTo(server);
    return ahead <= threeHours && ahead >= -threeHours;
}

// previous_ copies the whole pair first, and only the functions supplied replace the current ones;
// the destructor restores the copy, so nested scopes unwind in reverse order.
ScopedLaunchClocks::ScopedLaunchClocks(LaunchClocks replacement) : previous_(clocks())
{
    if (replacement.server)
        clocks().server = std::move(replacement.server);
    if (replacement.local)
        clocks().local = std::move(replacement.local);
}

ScopedLaunchClocks::~ScopedLaunchClocks()
{
    clocks() = std::move(previous_);
}

} // namespace host
} // namespace velta
