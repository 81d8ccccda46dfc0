#pragma once
// velta-docs sub-commands. Each lives in its own file and registers itself with
// VELTA_DOCS_COMMAND; main() dispatches on the first argument.
#include <QString>
#include <QStringList>
#include <functional>

namespace velta::cli {

struct Command {
    QString name;
    QString summary;
    // Receives the arguments after the command name; returns the process exit code.
    std::function<int(const QStringList& args)> run;
};

bool registerCommand(Command cmd);

} // namespace velta::cli

#define VELTA_DOCS_CONCAT2(a, b) a##b
#define VELTA_DOCS_CONCAT(a, b) VELTA_DOCS_CONCAT2(a, b)
#define VELTA_DOCS_COMMAND(name, summary, fn)                                                   \
    static const bool VELTA_DOCS_CONCAT(velta_cmd_registered_, __LINE__) =                     \
        ::velta::cli::registerCommand({QStringLiteral(name), QStringLiteral(summary), fn})
