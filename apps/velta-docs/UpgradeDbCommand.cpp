// velta-docs upgrade-db: brings the schema of a database made by an earlier build to the
// current version, keeping every row.
#include "Command.h"

#include "session/SchemaUpgrade.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {

// Takes only --database and help, runs upgradeDatabase with a progress printer, and reports the
// two versions. Exit code 0 unless parsing fails (0 or 2 from parseArguments) or an exception
// reaches main (1).
int runUpgradeDb(const QStringList& args)
{
    QTextStream out(stdout);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Brings the document schema of a SQLite file or PostgreSQL database to the version this "
        "build makes, in one transaction, keeping every row; a database already there is left "
        "alone. Refused, changing nothing, when rows refer to rows that do not exist: they are "
        "listed.\nOn PostgreSQL it connects as the role the URI names, which must own the schema "
        "(the role init-db ran as)."));
    const QCommandLineOption database = velta::cli::databaseOption();
    parser.addOption(database);
    if (const auto done = velta::cli::parseArguments(parser, QStringLiteral("upgrade-db"),
                                                     QStringLiteral("velta-docs upgrade-db --database URI"),
                                                     args))
        return *done;

    const velta::UpgradeResult result = velta::upgradeDatabase(
        parser.value(database), [&](const QString& line) { out << line << '\n' << Qt::flush; });
    // Equal versions mean the schema was already current and nothing was changed.
    if (result.from == result.to)
        out << "schema already at version " << result.to << '\n';
    else
        out << "schema upgraded from version " << result.from << " to " << result.to << '\n';
    return 0;
}

} // namespace

VELTA_DOCS_COMMAND("upgrade-db", "bring the schema of an existing database to this version",
                   runUpgradeDb);
