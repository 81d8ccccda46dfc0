// velta-host: a small ERP host that loads the document module (libveltadocs.so) and calls
// its exported functions in the documented order.
#include "DemoDatabase.h"
#include "HostWindow.h"
#include "ModuleLibrary.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>

static bool haveDisplay()
{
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
        return 3;
    }
    QApplication app(argc, argv);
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
    const QCommandLineOption password(QStringLiteral("password"),
                                      QObject::tr("The user's password."), QStringLiteral("PW"));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QObject::tr("Company code (default 1)."),
                                     QStringLiteral("CODE"), QStringLiteral("1"));
    const QCommandLineOption modulePath(QStringLiteral("module"),
                                        QObject::tr("Path of libveltadocs.so (default: beside "
                                                    "this program)."),
                                        QStringLiteral("FILE"));
    parser.addOptions({database, user, password, company, modulePath});
    parser.process(app);

    HostSettings settings{parser.value(database), parser.value(user), parser.value(password),
                          parser.value(company)};
    if (settings.database.isEmpty()) {
        QString error;
        if (!demo::ensure(&error)) {
            QMessageBox::critical(nullptr, QObject::tr("Velta Host"),
                                  QObject::tr("Banco de demonstração indisponível.\n\n%1").arg(error));
            return 1;
        }
        settings.database = demo::databasePath();
        if (settings.user.isEmpty()) {
            settings.user = demo::userName();
            settings.password = demo::password();
        }
    }

    ModuleLibrary module;
    QString error;
    if (!module.load(parser.value(modulePath), &error)) {
        QMessageBox::critical(nullptr, QObject::tr("Velta Host"), error);
        return 1;
    }
    int result = 0;
    {
        HostWindow window(module, settings);
        window.show();
        result = app.exec();
        window.releaseModule();
    }
    // The module's remaining windows go with it, while the application object still exists.
    module.unload();
    return result;
}
