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
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates the document schema and the server services in an empty SQLite file or "
        "PostgreSQL database.\nOn PostgreSQL it connects as the role the URI names, which must "
        "be allowed to create roles and schemas."));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("The database: a SQLite file (or sqlite:PATH) "
                                                     "or postgresql://[role@]host[:port]/dbname"
                                                     "[?host=/socket/dir&port=N]."),
                                      QStringLiteral("URI"));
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
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOptions({database, demo, adminUser, adminPassword, rolePassword, help});

    const auto usage = [&] {
        return parser.helpText().replace(QStringLiteral("velta-docs init-db [options]"),
                                         QStringLiteral("velta-docs init-db --database URI [--demo] "
                                                        "[--admin-user NAME --admin-password PW] "
                                                        "[--role-password PW]"));
    };
    QStringList argv{QStringLiteral("velta-docs init-db")};
    argv += args;
    if (!parser.parse(argv)) {
        err << "velta-docs init-db: " << parser.errorText() << "\n\n" << usage();
        return 2;
    }
    if (parser.isSet(help)) {
        out << usage();
        return 0;
    }
    QString problem;
    if (!parser.positionalArguments().isEmpty())
        problem = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    else if (!parser.isSet(database) || parser.value(database).isEmpty())
        problem = QStringLiteral("--database is required");
    else if (parser.isSet(adminUser) != parser.isSet(adminPassword))
        problem = QStringLiteral("--admin-user and --admin-password go together");
    else if (parser.isSet(adminPassword) && parser.value(adminPassword).isEmpty())
        problem = QStringLiteral("--admin-password must not be empty");
    else if (parser.isSet(rolePassword) && parser.value(rolePassword).isEmpty())
        problem = QStringLiteral("--role-password must not be empty");
    if (!problem.isEmpty()) {
        err << "velta-docs init-db: " << problem << "\n\n" << usage();
        return 2;
    }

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
