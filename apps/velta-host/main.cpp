// velta-host: a small ERP host that loads the document module (libveltadocs.so) and calls
// its exported functions in the documented order.
#include "DemoDatabase.h"
#include "HostWindow.h"
#include "ModuleLibrary.h"
#include "host/Startup.h"
#include "session/PasswordSource.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>
#include <optional>

static bool haveDisplay()
{
    // A set QT_QPA_PLATFORM also counts as a display, so the host can run on the offscreen
    // platform without X or Wayland.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int main(int argc, char** argv)
{
    if (!haveDisplay()) {
        std::fputs("velta-host: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set).\nRun it on a desktop session, or under a virtual display:\n"
                   "  xvfb-run -a -s \"-screen 0 1280x1024x24\" velta-host\n",
                   stderr);
        // Exit code 3 sets this case apart from 2, a password that could not be read, and 1, the
        // demo database or the module failing.
        return 3;
    }
    velta::host::EnsureRuntimeDir();
    QApplication app(argc, argv);
    velta::host::InstallQtTranslations();
    // Must come before demo::databasePath, because QStandardPaths::AppDataLocation includes the
    // application name.
    QApplication::setApplicationName(QStringLiteral("velta-host"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velta Host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QObject::tr(
        "A small ERP host for the document module. With no database it uses the embedded demo "
        "database in the user's data folder, creating it on first run."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"),
                                      QObject::tr("SQLite file, or postgresql://host[:port]/db."),
                                      QStringLiteral("URI"));
    const QCommandLineOption user(QStringLiteral("user"), QObject::tr("Database user."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QObject::tr("The user's password: the first line of FILE, or of the standard input for -. "
                    "Without it: the environment variable VELTA_PASSWORD, else (with --user) a "
                    "question on the terminal the host was started from."),
        QStringLiteral("FILE"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QObject::tr("The user's password on the command line: "
                                                  "visible to every user of the machine (ps); "
                                                  "prefer --password-file or VELTA_PASSWORD."),
                                      QStringLiteral("PW"));
    const QCommandLineOption rolePasswordFile(
        QStringLiteral("role-password-file"),
        QObject::tr("The password of the role VELTA_USER, as --password-file ('-' for both reads "
                    "the user's password, then this, one line each). Without it: the environment "
                    "variable VELTA_ROLE_PASSWORD, else the module's default."),
        QStringLiteral("FILE"));
    const QCommandLineOption rolePassword(QStringLiteral("role-password"),
                                          QObject::tr("The role password on the command line: "
                                                      "visible to every user of the machine (ps)."),
                                          QStringLiteral("PW"));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QObject::tr("Company code (default 1)."),
                                     QStringLiteral("CODE"), QStringLiteral("1"));
    const QCommandLineOption modulePath(QStringLiteral("module"),
                                        QObject::tr("Path of libveltadocs.so (default: beside "
                                                    "this program)."),
                                        QStringLiteral("FILE"));
    parser.addOptions({database, user, passwordFile, password, rolePasswordFile, rolePassword,
                       company, modulePath});
    // Exits the process on --help or on an unknown option.
    parser.process(app);

    // An option that was given, even with an empty value, becomes a set optional; one that was
    // absent stays nullopt.
    const auto given = [&](const QCommandLineOption& o) {
        return parser.isSet(o) ? std::optional<QString>(parser.value(o)) : std::nullopt;
    };
    velta::PasswordSource userSecret;
    userSecret.value = given(password);
    userSecret.file = given(passwordFile);
    // Asked on the terminal only for a user named there; the window has a password field.
    userSecret.ask = parser.isSet(user);
    // The prompt names the user from --user and is used only when ask is true.
    userSecret.prompt = QObject::tr("Senha de %1: ").arg(parser.value(user));
    velta::PasswordSource roleSecret = velta::PasswordSource::rolePassword();
    roleSecret.value = given(rolePassword);
    roleSecret.file = given(rolePasswordFile);
    // The two password slots stay empty until they are read below.
    HostSettings settings{parser.value(database), parser.value(user), QString(),
                          parser.value(company), QString()};
    try {
        // The user's password is read before the role password, matching the help text: with '-'
        // for both, the first line of standard input is the user's password and the second is the
        // role's.
        settings.password = userSecret.read().value_or(QString());
        // A role password from no source becomes empty, which tells HostWindow to leave the
        // module's default.
        settings.rolePassword = roleSecret.read().value_or(QString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velta-host: %s\n", e.what());
        return 2;
    }
    // The demo database is used only when no --database was given.
    if (settings.database.isEmpty()) {
        QString error;
        if (!demo::ensure(&error)) {
            QMessageBox::critical(nullptr, QObject::tr("Velta Host"),
                                  QObject::tr("Banco de demonstração indisponível.\n\n%1").arg(error));
            return 1;
        }
        settings.database = demo::databasePath();
        // The demo credentials are filled in only when no user was given; a user named on the
        // command line keeps the password read for it.
        if (settings.user.isEmpty()) {
            settings.user = demo::userName();
            settings.password = demo::password();
        }
    }

    ModuleLibrary module;
    QString error;
    // An empty --module value makes candidates fall back to the environment variable and the
    // default locations.
    if (!module.load(parser.value(modulePath), &error)) {
        QMessageBox::critical(nullptr, QObject::tr("Velta Host"), error);
        return 1;
    }
    int result = 0;
    {
        HostWindow window(module, settings);
        window.show();
        result = app.exec();
        // Sends LibExit after the event loop ends, while the window still exists.
        window.releaseModule();
    }
    // The module's remaining windows go with it, while the application object still exists.
    module.unload();
    return result;
}
