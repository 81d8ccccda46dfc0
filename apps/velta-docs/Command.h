#pragma once
// velta-docs sub-commands. Each lives in its own file and registers itself with
// VELTA_DOCS_COMMAND; main() dispatches on the first argument.
#include <QCommandLineOption>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QCommandLineParser;

namespace velta::cli {

struct Command {
    QString name;
    QString summary;
    // Receives the arguments after the command name; returns the process exit code.
    std::function<int(const QStringList& args)> run;
};

bool registerCommand(Command cmd);

// --database URI, as the commands that open a database as its administrator take it.
QCommandLineOption databaseOption();

// Reads the arguments of a command that works on one database (init-db, upgrade-db) with
// `parser`, which holds the command's options, databaseOption() among them; -h/--help is added
// here. `synopsis` replaces "velta-docs NAME [options]" in the usage. Returns the exit code when
// the command ends here: 0 after printing the help, 2 after printing a problem (a parse error,
// a positional argument, no --database, or what `check` names) with the usage. Returns nothing
// when the command goes on.
std::optional<int> parseArguments(QCommandLineParser& parser, const QString& name,
                                  const QString& synopsis, const QStringList& args,
                                  const std::function<QString()>& check = {});

} // namespace velta::cli

#define VELTA_DOCS_CONCAT2(a, b) a##b
#define VELTA_DOCS_CONCAT(a, b) VELTA_DOCS_CONCAT2(a, b)
#define VELTA_DOCS_COMMAND(name, summary, fn)                                                   \
    static const bool VELTA_DOCS_CONCAT(velta_cmd_registered_, __LINE__) =                     \
        ::velta::cli::registerCommand({QStringLiteral(name), QStringLiteral(summary), fn})
