// velta-docs print: runs a template of the database without screens, as the printing screen
// would with the given parameter values, and writes the report to a file (PDF, images, a
// spreadsheet, HTML, text or CSV, by the file's extension), or one filled document per record
// of a document template into a folder.
#include "Command.h"
#include "TerminalProgress.h"

#include "printing/HeadlessPrint.h"
#include "session/Global_Library.h"
#include "session/PasswordSource.h"
#include "session/ShortDate.h"

#include <QTextStream>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// Printed to stdout for -h/--help, and to stderr after every usage error, which then exits with 2.
const char* const kHelp =
    "usage: velta-docs print --database URI --user NAME [--password-file FILE|-] --template ID\n"
    "                        [--param NAME=VALUE]... --output FILE|DIR\n"
    "                        [--format odt|docx|doc|pdf] [--role-password-file FILE|-]\n"
    "\n"
    "Runs a template the user may print (one filed in a folder of a document group that lists\n"
    "the user) with the same query preparation as the printing screen.\n"
    "  --database  a SQLite file (or sqlite:PATH), or a PostgreSQL database:\n"
    "              postgresql://host[:port]/dbname over the network, or\n"
    "              postgresql:///dbname?host=/run/postgresql[&port=N] through the server's\n"
    "              local socket folder\n"
    "  --password-file  the user's password: the first line of FILE, or of the standard\n"
    "              input for '-'. Without it: the environment variable VELTA_PASSWORD, else\n"
    "              a question on the terminal.\n"
    "  --password  the password on the command line: VISIBLE TO EVERY USER of the machine\n"
    "              (ps); use --password-file or VELTA_PASSWORD instead\n"
    "  --role-password-file  the password of the role VELTA_USER, for a database made with\n"
    "              init-db --role-password (as --password-file; '-' for both reads the\n"
    "              user's password, then this, one line each). Without it: the environment\n"
    "              variable VELTA_ROLE_PASSWORD, else the build's default.\n"
    "  --role-password  the same on the command line (visible to every user, as --password)\n"
    "  --param     a parameter of the template's panel; parameters not given take their\n"
    "              defaults (a date: today). Numbers as the locale writes them (LC_ALL,\n"
    "              LANG; pt_BR: 1.234,56), or plainly (1234.56) when the locale cannot\n"
    "              read that. Dates as dd/mm/yyyy or yyyy-mm-dd. A list\n"
    "              parameter takes several values separated by line breaks, or given\n"
    "              several times.\n"
    "  --output    report templates: the file's extension chooses what is written: .pdf,\n"
    "              .png, .jpg, .tif (one image per page: FILE-1.png, ... for several\n"
    "              pages, 96 dpi), .xlsx (a spreadsheet), .html (one web page), .txt (text\n"
    "              for dot-matrix printers), .csv (the detail lines); document templates:\n"
    "              a folder that receives one\n"
    "              filled document per record (contrato-1.odt, contrato-2.odt, ...; with\n"
    "              10 or more: contrato-01.odt, ...)\n"
    "  --format    document templates: the files' format (default: the stored document's\n"
    "              own). .odt and .docx documents are filled without an office suite;\n"
    "              LibreOffice is needed to convert them to another format and to fill\n"
    "              .doc and .rtf documents. A run whose queries return no rows writes\n"
    "              nothing and fails.\n";

// Parses its own arguments, checks them and reads the passwords, then points the global library's
// connection at the database. It runs printTemplateHeadless and prints the written files on stdout
// and counts on stderr. Exit codes: 0 for help or success, 2 for a usage problem, 1 for an error
// while printing.
int printCommand(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString database, user, templateText;
    velta::PasswordSource userPassword;
    velta::PasswordSource rolePassword = velta::PasswordSource::rolePassword();
    velta::HeadlessPrintRequest request;
    // Help ends the command as soon as it is met, even after other options. A repeated option
    // keeps its last value, except --param, which appends each time.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            out << kHelp;
            return 0;
        }
        const bool known = a == QLatin1String("--database") || a == QLatin1String("--user")
            || a == QLatin1String("--password") || a == QLatin1String("--template")
            || a == QLatin1String("--param") || a == QLatin1String("--output")
            || a == QLatin1String("--format") || a == QLatin1String("--password-file")
            || a == QLatin1String("--role-password") || a == QLatin1String("--role-password-file");
        if (!known) {
            err << "velta-docs print: unexpected argument '" << a << "'\n\n" << kHelp;
            return 2;
        }
        // Every known option takes a value, so a known option given last with nothing after it is
        // rejected here.
        if (i + 1 >= args.size()) {
            err << "velta-docs print: " << a << " needs a value\n\n" << kHelp;
            return 2;
        }
        // The next argument is taken as the value even when it starts with "--": --user --database
        // makes the user "--database".
        const QString v = args[++i];
        if (a == QLatin1String("--database"))
            database = v;
        else if (a == QLatin1String("--user"))
            user = v;
        else if (a == QLatin1String("--password"))
            userPassword.value = v;
        else if (a == QLatin1String("--password-file"))
            userPassword.file = v;
        else if (a == QLatin1String("--role-password"))
            rolePassword.value = v;
        else if (a == QLatin1String("--role-password-file"))
            rolePassword.file = v;
        else if (a == QLatin1String("--template"))
            templateText = v;
        else if (a == QLatin1String("--output"))
            request.output = v;
        else if (a == QLatin1String("--format"))
            request.format = v;
        else {
            // The name ends at the first '='. eq <= 0 rejects both a missing '=' and an empty name
            // ("=5"). The value may contain further '=' or be empty: FILTRO=a=b gives FILTRO and
            // "a=b", and X= gives X and "".
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                err << "velta-docs print: --param takes NAME=VALUE, not '" << v << "'\n";
                return 2;
            }
            request.params.append({v.left(eq), v.mid(eq + 1)});
        }
    }
    bool ok = false;
    request.templateId = templateText.toDouble(&ok);
    std::optional<QString> password;
    std::optional<QString> role;
    // Runs the required-option checks first and reads the passwords only after they pass. The user
    // password is read before the role password, so with '-' for both files the first stdin line
    // goes to the user.
    const auto check = [&]() -> QString {
        if (database.isEmpty())
            return QStringLiteral("--database is required");
        if (user.isEmpty())
            return QStringLiteral("--user is required");
        if (!ok)
            return QStringLiteral("--template takes a template number, not '%1'").arg(templateText);
        if (request.output.isEmpty())
            return QStringLiteral("--output is required");
        // Set here because the user name is known only after the loop.
        userPassword.prompt = QStringLiteral("Senha de %1: ").arg(user);
        try {
            password = userPassword.read();
            role = rolePassword.read();
        } catch (const std::exception& e) {
            return QString::fromStdString(e.what());
        }
        if (!password || password->isEmpty())
            return QStringLiteral("the user's password is required: --password-file FILE (or - for "
                                  "the standard input), the environment variable VELTA_PASSWORD, "
                                  "or a terminal to ask on");
        return {};
    };
    // check is called directly here rather than through parseArguments, since this command does
    // not use QCommandLineParser.
    const QString problem = check();
    if (!problem.isEmpty()) {
        err << "velta-docs print: " << problem << "\n\n" << kHelp;
        return 2;
    }

    // Date parameters are read as dd/mm/yyyy, and this is set before the library is created.
    velta::SetShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    auto library = std::make_unique<velta::TGlobal_Library>();
    velta::Global_Library = library.get();
    // release is declared after library, so it is destroyed first. The global pointer is therefore
    // cleared before the library it points to is freed, on every return and on exceptions.
    struct Release {
        ~Release() { velta::Global_Library = nullptr; }
    } release;
    velta::db::Connection& conn = *library->DBXConnection;
    // The passwords are passed to addSecret before they are stored. Error texts below are passed
    // through conn.redact of the same connection.
    conn.addSecret(*password);
    conn.Params().setValue(QStringLiteral("DataBase"), database);
    conn.Params().setValue(QStringLiteral("User_Name"), user);
    conn.Params().setValue(QStringLiteral("PASSWORD"), *password);
    // The role password is set only when it is non-empty.
    if (role && !role->isEmpty()) {
        conn.addSecret(*role);
        conn.Params().setValue(QStringLiteral("ROLE PASSWORD"), *role);
    }
    // On a terminal, the copies written so far of a document template.
    bool progressShown = false;
    // The copies line is written only when stderr is a terminal. The callback returns true every
    // time.
    if (::isatty(::fileno(stderr))) {
        request.progress = [&](int done, int total) {
            std::fprintf(stderr, "\rvelta-docs print: %d of %d document(s)", done, total);
            std::fflush(stderr);
            progressShown = true;
            return true;
        };
    }
    // ... and the pages rendered so far of a report.
    velta::cli::TerminalProgress pages(err, QStringLiteral("rendering"), QStringLiteral("page(s)"));
    request.pageProgress = [&](int done) { pages.update(done); };
    // Called before any result or error is printed, so the printed text starts on a clean line: it
    // closes the copies line with a newline and wipes the pages line.
    const auto endProgress = [&] {
        if (progressShown)
            std::fputc('\n', stderr);
        progressShown = false;
        pages.clear();
    };
    try {
        const velta::HeadlessPrintResult result = velta::printTemplateHeadless(conn, request);
        endProgress();
        for (const QString& file : result.files)
            out << file << "\n";
        // A report prints its page count. Any other kind, compared against "R", prints the
        // document count. A result of kind "R" with zero pages prints no count.
        if (result.pages > 0)
            err << "velta-docs print: " << result.pages << " page(s)\n";
        else if (result.kind != QLatin1String("R"))
            err << "velta-docs print: " << result.files.size() << " document(s)\n";
        return 0;
    } catch (const velta::db::DbError& e) {
        endProgress();
        err << "velta-docs print: " << conn.redact(e.text()) << "\n";
    } catch (const std::exception& e) {
        endProgress();
        err << "velta-docs print: " << conn.redact(QString::fromUtf8(e.what())) << "\n";
    }
    return 1;
}

} // namespace

VELTA_DOCS_COMMAND("print", "run a template of the database to a report file (PDF, images, XLSX, HTML, text, CSV) or to documents", printCommand);
