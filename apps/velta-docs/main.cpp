// velta-docs: the module's work without screens (databases, rendering, printing).
#include "Command.h"
#include "host/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <map>

namespace velta::cli {

// A function-local static is built on first use, so it exists before the other files' static
// registrations call registerCommand, whatever order the files initialise in. std::map keeps the
// names sorted for usage().
static std::map<QString, Command>& registry()
{
    static std::map<QString, Command> commands;
    return commands;
}

bool registerCommand(Command cmd)
{
    // A second command with the same name replaces the first.
    registry()[cmd.name] = std::move(cmd);
    // The value only initialises the static bool that VELTA_DOCS_COMMAND declares.
    return true;
}

QCommandLineOption databaseOption()
{
    return QCommandLineOption(QStringLiteral("database"),
                              QStringLiteral("The database: a SQLite file (or sqlite:PATH) or "
                                             "postgresql://[role@]host[:port]/dbname"
                                             "[?host=/socket/dir&port=N]."),
                              QStringLiteral("URI"));
}

// Adds -h/--help, parses, and then checks in order: help, positional arguments, --database, then
// check. The first problem found is reported.
std::optional<int> parseArguments(QCommandLineParser& parser, const QString& name,
                                  const QString& synopsis, const QStringList& args,
                                  const std::function<QString()>& check)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    const QString program = QStringLiteral("velta-docs ") + name;
    // Qt's first line names the program by its path: the synopsis takes its place.
    const auto usage = [&] {
        const QString text = parser.helpText();
        const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
        return QStringLiteral("usage: ") + synopsis
            + (firstLineEnd < 0 ? QStringLiteral("\n") : text.mid(firstLineEnd));
    };
    // QCommandLineParser treats the first element as the program name, so "velta-docs NAME" is put
    // in front of the arguments.
    if (!parser.parse(QStringList{program} + args)) {
        err << program << ": " << parser.errorText() << "\n\n" << usage();
        return 2;
    }
    if (parser.isSet(help)) {
        out << usage();
        return 0;
    }
    QString problem;
    // parser.value looks the option up by the name "database", so the caller's parser must hold
    // databaseOption().
    if (!parser.positionalArguments().isEmpty())
        problem = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    else if (parser.value(QStringLiteral("database")).isEmpty())
        problem = QStringLiteral("--database is required");
    else if (check)
        problem = check();
    if (!problem.isEmpty()) {
        err << program << ": " << problem << "\n\n" << usage();
        return 2;
    }
    return std::nullopt;
}

} // namespace velta::cli

// Lists every registered command in name order with its summary.
static void usage(QTextStream& out)
{
    out << "usage: velta-docs COMMAND [OPTIONS]\n\ncommands:\n";
    for (const auto& [name, cmd] : velta::cli::registry())
        out << "  " << name.leftJustified(10) << ' ' << cmd.summary << '\n';
    out << "\n'velta-docs COMMAND --help' describes a command.\n";
}

int main(int argc, char** argv)
{
    // Rendering needs fonts and paint devices; without a display use the offscreen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    velta::host::EnsureRuntimeDir();
    QApplication app(argc, argv);
    velta::host::InstallQtTranslations();
    QApplication::setApplicationName(QStringLiteral("velta-docs"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help")
        || args.first() == QLatin1String("-h")) {
        // No arguments prints the usage to stderr and exits with 2. An explicit -h/--help prints
        // it to stdout and exits with 0.
        usage(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    // takeFirst removes the command name, so each command receives only its own arguments.
    const QString name = args.takeFirst();
    const auto it = velta::cli::registry().find(name);
    if (it == velta::cli::registry().end()) {
        err << "velta-docs: unknown command '" << name << "'\n";
        usage(err);
        return 2;
    }
    // A std::exception thrown by any command ends here with exit code 1.
    try {
        return it->second.run(args);
    } catch (const std::exception& e) {
        err << "velta-docs " << name << ": " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
}
