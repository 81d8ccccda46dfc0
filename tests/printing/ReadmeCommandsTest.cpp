// The README's command-line examples run as written: every ```sh block of a section that holds
// a `velta-docs` command runs with bash in a fresh folder of that section, with velta-docs on
// the PATH, and what it says it makes is there. The steps the walkthrough does on the screens
// (a group, a folder, the two templates) are made here between its blocks, as those screens
// write them.
#include "db/Query.h"
#include "demo/DemoTemplates.h"
#include "demo/OdtWriter.h"
#include "session/InitDb.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// One fenced sh block and the section it sits in.
struct Block {
    QString section; // the "## " heading above it
    QString script;
};

// The ```sh blocks of the README that run velta-docs, in order.
std::vector<Block> commandBlocks()
{
    // The README path is a compile definition. An unreadable README yields no blocks, and the
    // per-section count asserts then fail.
    QFile file(QStringLiteral(VELTA_README));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Block> blocks;
    QString section;
    QString script;
    bool inBlock = false;
    // With MultilineOption, any line of the script that starts with "velta-docs <subcommand>"
    // qualifies the block.
    static const QRegularExpression command(QStringLiteral("^velta-docs ([a-z-]+)"),
                                            QRegularExpression::MultilineOption);
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Headings count only outside blocks, so a script line starting with "## " is not taken
        // for one.
        if (!inBlock && line.startsWith(QLatin1String("## ")))
            section = line.mid(3).trimmed();
        else if (!inBlock && line.trimmed() == QLatin1String("```sh"))
            inBlock = true, script.clear();
        else if (inBlock && line.trimmed() == QLatin1String("```")) {
            inBlock = false;
            // Blocks without a velta-docs line are dropped.
            if (command.match(script).hasMatch())
                blocks.push_back({section, script});
        } else if (inBlock)
            script += line + QLatin1Char('\n');
    }
    return blocks;
}

struct BlockRun {
    int exitCode;
    QString output;
};

BlockRun runBlock(const QString& script, const QString& folder)
{
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script sees none of these password variables from the test's environment.
    for (const char* secret : {"VELTA_PASSWORD", "VELTA_ROLE_PASSWORD", "VELTA_ADMIN_PASSWORD"})
        env.remove(QString::fromLatin1(secret));
    // The velta-docs build directory goes first on PATH, so the README's bare command name runs
    // that build.
    env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(VELTA_DOCS_EXE)).absolutePath()
                                           + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("HOME"), folder);
    // HOME is the section's folder, and the C.UTF-8 locale is fixed for every run.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    bash.setProcessEnvironment(env);
    bash.setWorkingDirectory(folder);
    bash.setProcessChannelMode(QProcess::MergedChannels);
    // -e, -u and pipefail end the script at the first failing command, unset variable or failing
    // pipe stage, with that status.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-euo"), QStringLiteral("pipefail"),
                                        QStringLiteral("-c"), script});
    // Closing stdin makes any command that reads it see end of input at once.
    bash.closeWriteChannel();
    bash.waitForFinished(110000);
    // A crash reports −1, so it can never pass as exit code 0.
    return {bash.exitStatus() == QProcess::NormalExit ? bash.exitCode() : -1,
            QString::fromUtf8(bash.readAll())};
}

QString pdfText(const QString& file)
{
    QProcess p;
    // -layout keeps the page's columns, and "-" sends the text to standard output; a failed run
    // yields an empty string.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int filesIn(const QString& folder)
{
    // Counts regular files only, not subfolders.
    return int(QDir(folder).entryList(QDir::Files).size());
}

// What the walkthrough makes on the screens: the group "Compras" with its folder and MARIA,
// the report template over the layout file the README wrote, and the letter.
void makeWalkthroughTemplates(const QString& folder)
{
    db::Connection admin;
    // Opens compras.sqlite in the walkthrough folder, which the first walkthrough block makes.
    configureAdminConnection(admin, QDir(folder).filePath(QStringLiteral("compras.sqlite")));
    admin.Execute(QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO (ID_GRUPO_DOCUMENTO, DESCRICAO) "
                                 "VALUES (1, 'Compras')"));
    admin.Execute(QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO_PASTA (ID_GRUPO_DOCUMENTO_PASTA, "
                                 "ID_GRUPO_DOCUMENTO, DESCRICAO) VALUES (1, 1, 'Relatórios')"));
    admin.Execute(QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO_USUARIO (ID_GRUPO_DOCUMENTO_USUARIO, "
                                 "ID_GRUPO_DOCUMENTO, USUARIO) VALUES (1, 1, 'MARIA')"));
    // The layout file the earlier block wrote; the report template's document is its bytes.
    QFile layout(QDir(folder).filePath(QStringLiteral("compras.vrl")));
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    // Two queries, with COMPRA as FORNECEDOR's detail, filtered by the supplier and the two date
    // parameters.
    demo::DemoTemplate report{
        "Compras por fornecedor", "Relatórios",
        {{"FORNECEDOR", "SELECT F.ID_FORNECEDOR, F.NOME, F.CIDADE FROM VELTA.FORNECEDOR F ORDER BY F.NOME",
          0, nullptr},
         {"COMPRA",
          "SELECT C.ID_FORNECEDOR, C.DATA, C.VALOR FROM VELTA.COMPRA C WHERE C.ID_FORNECEDOR = "
          ":ID_FORNECEDOR AND C.DATA BETWEEN :DATA_INI AND :DATA_FIM ORDER BY C.DATA",
          0, "FORNECEDOR"}},
        {{"DATA_INI", "Data", "De", "", 1, 90, 0, nullptr},
         {"DATA_FIM", "Data", "Até", "", 2, 90, 0, nullptr}},
        "R"};
    report.document = layout.readAll();
    demo::seedTemplate(admin, report);
    demo::DemoTemplate letter{
        "Carta ao fornecedor", "Relatórios",
        {{"FORNECEDOR", "SELECT F.NOME, F.CIDADE FROM VELTA.FORNECEDOR F WHERE F.ID_FORNECEDOR = "
                        ":ID_FORNECEDOR",
          0, nullptr}},
        {{"ID_FORNECEDOR", "Numérico", "Fornecedor", "", 1, 60, 0, nullptr}},
        "D"};
    // A one-paragraph ODT whose <<NOME>> and <<CIDADE>> placeholders the letter's query fills.
    letter.document = demo::makeOdtDocument({QStringLiteral("Prezados <<NOME>>, de <<CIDADE>>:")});
    letter.fileName = "carta.odt";
    demo::seedTemplate(admin, letter);
    admin.Close();
}

} // namespace

TEST(ReadmeCommands, RunAsWrittenOnAFreshDatabase)
{
    // Each of the three tools must be on PATH, or the test is skipped.
    for (const char* tool : {"sqlite3", "soffice", "pdftotext"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/test installs it)";
    const std::vector<Block> blocks = commandBlocks();
    std::map<QString, int> perSection;
    for (const Block& b : blocks)
        ++perSection[b.section];
    // Exact counts guard against blocks being added to or lost from either section.
    ASSERT_EQ(perSection[QStringLiteral("Command line")], 1);
    ASSERT_EQ(perSection[QStringLiteral("Your first template")], 3);

    std::map<QString, QString> folders;
    int inWalkthrough = 0;
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.script.toStdString());
        // Each section runs all of its blocks in one scratch folder, created the first time the
        // section is met.
        QString& folder = folders[b.section];
        if (folder.isEmpty())
            folder = test::scratchDir();
        // The walkthrough's templates are seeded after its first block and before its second, as
        // the screens would be used between them.
        if (b.section == QLatin1String("Your first template") && inWalkthrough++ == 1)
            makeWalkthroughTemplates(folder);
        const BlockRun run = runBlock(b.script, folder);
        // Stops at the first failing block and shows its merged output.
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }

    const QDir demo(folders[QStringLiteral("Command line")]);
    const QString orders = pdfText(demo.filePath(QStringLiteral("pedidos.pdf")));
    EXPECT_TRUE(orders.contains(QStringLiteral("Pedidos do cliente"))) << orders.toStdString();
    // The contract run leaves exactly one file in contratos.
    EXPECT_EQ(filesIn(demo.filePath(QStringLiteral("contratos"))), 1);

    // August's purchases, the last day's included; September's not.
    const QDir walk(folders[QStringLiteral("Your first template")]);
    const QString purchases = pdfText(walk.filePath(QStringLiteral("compras.pdf")));
    // Amounts use a comma for decimals, as the PDF prints them.
    for (const char* shown : {"Papelaria Central", "Belém", "31/08/2024", "470,50", "89,90"})
        EXPECT_TRUE(purchases.contains(QString::fromUtf8(shown))) << shown << "\n"
                                                                  << purchases.toStdString();
    // A purchase dated after the range must not appear.
    EXPECT_FALSE(purchases.contains(QStringLiteral("02/09/2024")));
    EXPECT_EQ(filesIn(walk.filePath(QStringLiteral("cartas"))), 1);
    // The ensaio PDF must show the 350,00 amount.
    EXPECT_TRUE(pdfText(walk.filePath(QStringLiteral("ensaio.pdf"))).contains(QStringLiteral("350,00")));
}
