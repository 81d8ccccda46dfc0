// velta-docs init-db: creates the schema and server services in an empty database.
#include "Command.h"

#include "demo/DemoContent.h"
#include "session/InitDb.h"
#include "session/PasswordSource.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {

// Declares every option on one parser, reads the passwords inside the check that parseArguments
// runs, then builds InitDbOptions and calls initDatabase. Exit codes: 0 after printing the help or
// creating the schema, and 2 for any problem found while parsing or checking. A std::exception
// escaping from here is caught by main, which prints it and returns 1.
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
    const QCommandLineOption adminPasswordFile(
        QStringLiteral("admin-password-file"),
        QStringLiteral("The admin user's password: the first line of FILE, or of the standard "
                       "input for -. Without it: the environment variable VELTA_ADMIN_PASSWORD, "
                       "else a question on the terminal."),
        QStringLiteral("FILE"));
    const QCommandLineOption adminPassword(QStringLiteral("admin-password"),
                                           QStringLiteral("The admin user's password on the command "
                                                          "line: visible to every user of the machine "
                                                          "(ps); prefer --admin-password-file."),
                                           QStringLiteral("PW"));
    const QCommandLineOption rolePasswordFile(
        QStringLiteral("role-password-file"),
        QStringLiteral("The password of the role VELTA_USER, as --admin-password-file ('-' for "
                       "both reads the admin's, then this, one line each). Without it: the "
                       "environment variable VELTA_ROLE_PASSWORD, else the build's default, the "
                       "one existing databases use."),
        QStringLiteral("FILE"));
    const QCommandLineOption rolePassword(QStringLiteral("role-password"),
                                          QStringLiteral("The role password on the command line: "
                                                         "visible to every user of the machine (ps); "
                                                         "prefer --role-password-file."),
                                          QStringLiteral("PW"));
    parser.addOptions({database, demo, adminUser, adminPasswordFile, adminPassword,
                       rolePasswordFile, rolePassword});
    const auto optionalValue = [&](const QCommandLineOption& o) -> std::optional<QString> {
        return parser.isSet(o) ? std::optional<QString>(parser.value(o)) : std::nullopt;
    };
    // These are filled only inside check. parseArguments calls check only after help, parse
    // errors, positional arguments and a missing --database have been ruled out, so the terminal
    // asks for a password only when the rest of the command line is valid.
    std::optional<QString> adminSecret;
    std::optional<QString> roleSecret;
    const auto check = [&]() -> QString {
        // A password with no user is refused before anything is read: --admin-password-file pw.txt
        // alone returns this message and exits with 2.
        const bool adminPasswordGiven = parser.isSet(adminPassword) || parser.isSet(adminPasswordFile);
        if (!parser.isSet(adminUser) && adminPasswordGiven)
            return QStringLiteral("--admin-user and --admin-password go together");
        velta::PasswordSource admin;
        admin.optionName = QStringLiteral("--admin-password");
        admin.fileOptionName = QStringLiteral("--admin-password-file");
        admin.environmentVariable = QStringLiteral("VELTA_ADMIN_PASSWORD");
        admin.value = optionalValue(adminPassword);
        admin.file = optionalValue(adminPasswordFile);
        admin.prompt = QStringLiteral("Senha de %1: ").arg(parser.value(adminUser));
        // Starts from the preset role source (its option names and environment variable); only the
        // explicit value and file given here replace its fields.
        velta::PasswordSource role = velta::PasswordSource::rolePassword();
        role.value = optionalValue(rolePassword);
        role.file = optionalValue(rolePasswordFile);
        // A failed read throws. Its text becomes the problem, so the user sees it with the usage
        // and exit code 2 instead of reaching main's catch.
        try {
            // The admin password is read before the role password. With '-' given for both files,
            // the first line of standard input therefore goes to the admin and the second to the
            // role.
            if (parser.isSet(adminUser)) {
                adminSecret = admin.read();
                // Reached when --admin-user is set but read() found no source, for example no
                // option, no VELTA_ADMIN_PASSWORD and no terminal.
                if (!adminSecret)
                    return QStringLiteral("--admin-user and --admin-password go together (or "
                                          "--admin-password-file, VELTA_ADMIN_PASSWORD, a terminal)");
            }
            roleSecret = role.read();
        } catch (const std::exception& e) {
            return QString::fromStdString(e.what());
        }
        if (adminSecret && adminSecret->isEmpty())
            return QStringLiteral("--admin-password must not be empty");
        // Only an explicit --role-password is refused when empty; an empty role password from a
        // file or the environment is not refused here. roleSecret is dereferenced only when that
        // option is set.
        if (parser.isSet(rolePassword) && roleSecret->isEmpty())
            return QStringLiteral("--role-password must not be empty");
        return {};
    };
    if (const auto done = velta::cli::parseArguments(
            parser, QStringLiteral("init-db"),
            QStringLiteral("velta-docs init-db --database URI [--demo] "
                           "[--admin-user NAME [--admin-password-file FILE|-]] "
                           "[--role-password-file FILE|-]"),
            args, check))
        return *done;

    // With no --admin-user or no role secret, the admin and role passwords become empty strings
    // through value_or.
    velta::InitDbOptions options;
    options.database = parser.value(database);
    options.adminUser = parser.value(adminUser);
    options.adminPassword = adminSecret.value_or(QString());
    options.rolePassword = roleSecret.value_or(QString());
    // The demo content comes from the demo library, which sits above the session's init-db.
    if (parser.isSet(demo))
        velta::demo::addTo(options);
    // Each progress line is flushed at once, so it shows while initialisation is still running
    // rather than at exit.
    velta::initDatabase(options, [&](const QString& line) { out << line << '\n' << Qt::flush; });
    out << "schema created\n";
    return 0;
}

} // namespace

// Registers "init-db" at static initialisation, before main runs; main finds runInitDb in the
// registry by this name.
VELTA_DOCS_COMMAND("init-db", "create the schema and services in an empty database", runInitDb);
