// velta-docs print: runs a template of the database without screens, as the printing screen
// would with the given parameter values, and writes the report to a PDF or PNG file, or one
// filled document per record of a document template into a folder.
#include "Command.h"

#include "printing/HeadlessPrint.h"
#include "session/Global_Library.h"
#include "session/ShortDate.h"

#include <QTextStream>

#include <memory>

namespace {

const char* const kHelp =
    "usage: velta-docs print --database URI --user NAME --password PW --template ID\n"
    "                        [--param NAME=VALUE]... --output FILE.pdf|FILE.png|DIR\n"
    "                        [--format odt|docx|doc|pdf]\n"
    "\n"
    "Runs a template the user may print (one filed in a folder of a document group that lists\n"
    "the user) with the same query preparation as the printing screen.\n"
    "  --database  a SQLite file (or sqlite:PATH) or postgresql://host[:port]/dbname\n"
    "  --param     a parameter of the template's panel; parameters not given take their\n"
    "              defaults (a date: today). Numbers as the locale writes them (LC_ALL,\n"
    "              LANG; pt_BR: 1.234,56), or plainly (1234.56) when the locale cannot\n"
    "              read that. Dates as dd/mm/yyyy or yyyy-mm-dd. A list\n"
    "              parameter takes several values separated by line breaks, or given\n"
    "              several times.\n"
    "  --output    report templates: the report as PDF, or as PNG images (FILE-1.png, ...\n"
    "              for several pages); document templates: a folder that receives one\n"
    "              filled document per record (contrato-1.odt, contrato-2.odt, ...)\n"
    "  --format    document templates: the files' format (default: the stored document's\n"
    "              own); filled and converted by LibreOffice, which must be installed\n";

int printCommand(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString database, user, password, templateText;
    velta::HeadlessPrintRequest request;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            out << kHelp;
            return 0;
        }
        const bool known = a == QLatin1String("--database") || a == QLatin1String("--user")
            || a == QLatin1String("--password") || a == QLatin1String("--template")
            || a == QLatin1String("--param") || a == QLatin1String("--output")
            || a == QLatin1String("--format");
        if (!known) {
            err << "velta-docs print: unexpected argument '" << a << "'\n\n" << kHelp;
            return 2;
        }
        if (i + 1 >= args.size()) {
            err << "velta-docs print: " << a << " needs a value\n\n" << kHelp;
            return 2;
        }
        const QString v = args[++i];
        if (a == QLatin1String("--database"))
            database = v;
        else if (a == QLatin1String("--user"))
            user = v;
        else if (a == QLatin1String("--password"))
            password = v;
        else if (a == QLatin1String("--template"))
            templateText = v;
        else if (a == QLatin1String("--output"))
            request.output = v;
        else if (a == QLatin1String("--format"))
            request.format = v;
        else {
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                err << "velta-docs print: --param takes NAME=VALUE, not '" << v << "'\n";
                return 2;
            }
            request.params.append({v.left(eq), v.mid(eq + 1)});
        }
    }
    QString problem;
    bool ok = false;
    request.templateId = templateText.toDouble(&ok);
    if (database.isEmpty())
        problem = QStringLiteral("--database is required");
    else if (user.isEmpty() || password.isEmpty())
        problem = QStringLiteral("--user and --password are required");
    else if (!ok)
        problem = QStringLiteral("--template takes a template number, not '%1'").arg(templateText);
    else if (request.output.isEmpty())
        problem = QStringLiteral("--output is required");
    if (!problem.isEmpty()) {
        err << "velta-docs print: " << problem << "\n\n" << kHelp;
        return 2;
    }

    velta::SetShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    auto library = std::make_unique<velta::TGlobal_Library>();
    velta::Global_Library = library.get();
    struct Release {
        ~Release() { velta::Global_Library = nullptr; }
    } release;
    velta::db::Connection& conn = *library->DBXConnection;
    conn.addSecret(password);
    conn.Params().setValue(QStringLiteral("DataBase"), database);
    conn.Params().setValue(QStringLiteral("User_Name"), user);
    conn.Params().setValue(QStringLiteral("PASSWORD"), password);
    try {
        const velta::HeadlessPrintResult result = velta::printTemplateHeadless(conn, request);
        for (const QString& file : result.files)
            out << file << "\n";
        if (result.pages > 0)
            err << "velta-docs print: " << result.pages << " page(s)\n";
        else if (result.kind != QLatin1String("R"))
            err << "velta-docs print: " << result.files.size() << " document(s)\n";
        return 0;
    } catch (const velta::db::DbError& e) {
        err << "velta-docs print: " << conn.redact(e.text()) << "\n";
    } catch (const std::exception& e) {
        err << "velta-docs print: " << conn.redact(QString::fromUtf8(e.what())) << "\n";
    }
    return 1;
}

} // namespace

VELTA_DOCS_COMMAND("print", "run a template of the database to a PDF or PNG file, or to documents", printCommand);
