// velta-docs init-db: creates the schema and server services in an empty database.
#include "Command.h"

#include "demo/DemoContent.h"
#include "session/InitDb.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {

int runInitDb(const QStringList& args)
{
    QTextStream out(stdout);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates the document schema, at the version this build makes, and the server services "
        "in an empty SQLite file or PostgreSQL database.\nOn PostgreSQL it connects as the role "
        "the URI names, which must be allowed to create roles and schemas."));
    const QCommandLineOption database = velta::cli::databaseOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Add the demo content: users (ANA holds VELTA_ADMIN, "
                                                 "BRUNO does not; passwords ana and bruno), groups "
                                                 "with folders and authorisations, ERP tables with "
                                                 "rows, report and document templates."));
    const QCommandLineOption adminUser(QStringLiteral("admin-user"),
                                       QStringLiteral("A user (created if absent) who holds "
                                                      "VELTA_USER and VELTA_ADMIN and, with --demo, "
                                                      "is listed in every demo group."),
                                       QStringLiteral("NAME"));
    const QCommandLineOption adminPassword(QStringLiteral("admin-password"),
                                           QStringLiteral("The admin user's password."),
                                           QStringLiteral("PW"));
    const QCommandLineOption rolePassword(QStringLiteral("role-password"),
                                          QStringLiteral("The password of the role VELTA_USER "
                                                         "(default: the build's default, the one "
                                                         "existing databases use)."),
                                          QStringLiteral("PW"));
    parser.addOptions({database, demo, adminUser, adminPassword, rolePassword});
    const auto check = [&]() -> QString {
        if (parser.isSet(adminUser) != parser.isSet(adminPassword))
            return QStringLiteral("--admin-user and --admin-password go together");
        if (parser.isSet(adminPassword) && parser.value(adminPassword).isEmpty())
            return QStringLiteral("--admin-password must not be empty");
        if (parser.isSet(rolePassword) && parser.value(rolePassword).isEmpty())
            return QStringLiteral("--role-password must not be empty");
        return {};
    };
    if (const auto done = velta::cli::parseArguments(
            parser, QStringLiteral("init-db"),
            QStringLiteral("velta-docs init-db --database URI [--demo] "
                           "[--admin-user NAME --admin-password PW] [--role-password PW]"),
            args, check))
        return *done;

    velta::InitDbOptions options;
    options.database = parser.value(database);
    options.adminUser = parser.value(adminUser);
    options.adminPassword = parser.value(adminPassword);
    options.rolePassword = parser.value(rolePassword);
    // The demo content comes from the demo library, which sits above the session's init-db.
    if (parser.isSet(demo))
        velta::demo::addTo(options);
    velta::initDatabase(options, [&](const QString& line) { out << line << '\n' << Qt::flush; });
    out << "schema created\n";
    return 0;
}

} // namespace

VELTA_DOCS_COMMAND("init-db", "create the schema and services in an empty database", runInitDb);
