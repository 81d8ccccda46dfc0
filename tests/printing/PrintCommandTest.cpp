// velta-docs print as a user runs it, on every backend: numbers typed the local way, and several
// prints at once on one database, each with its own list values.
#include "demo/DemoContent.h"
#include "demo/DemoTemplates.h"
#include "support/DemoDbTest.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velta;

namespace {

// Fixture run once per backend name from test::backends(); each test starts the velta-docs
// executable as a separate process on the fixture's demo database and judges it by exit code,
// standard error and the files it leaves. Processes made by start() keep running until finish() is
// called on them, which is what lets the ten-print test run its prints side by side.
class PrintCommand : public test::DemoDbTest {
protected:
    // velta-docs print as ANA, with `env` added to the environment (LC_ALL=C.UTF-8 unless set);
    // the password on the command line unless `password` is false.
    std::unique_ptr<QProcess> start(const QStringList& args, const QStringList& env = {},
                                    bool password = true, const QString& database = {})
    {
        // The returned pointer owns the process, which is started here but not waited for; the
        // caller must pass it to finish() before reading any result.
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // C.UTF-8 goes in before the caller's entries, so an LC_ALL entry in `env` replaces it, as
        // the pt_BR cases need.
        e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // Both password variables are dropped from the inherited environment, so a value set in
        // the shell running the tests cannot sign the child in; the "none" password case and the
        // role-password cases count on that.
        for (const char* secret : {"VELTA_PASSWORD", "VELTA_ROLE_PASSWORD"})
            e.remove(QString::fromLatin1(secret));
        // Each entry is split at its first '=': section 0 is the name and section 1 onward the
        // whole rest, so "VELTA_PASSWORD=a=b" sets VELTA_PASSWORD to "a=b". An entry replaces any
        // earlier value of the same name.
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(e);
        // The fixed arguments come first and the test's own are appended after them in the call
        // below, so every run is as ANA; an empty `database` means the fixture's own database URI.
        QStringList all{QStringLiteral("print"), QStringLiteral("--database"),
                        database.isEmpty() ? db().uri() : database, QStringLiteral("--user"),
                        QStringLiteral("ANA")};
        if (password)
            all << QStringLiteral("--password") << QStringLiteral("ana");
        // start() returns at once; the child keeps running until finish() waits for it.
        p->start(QStringLiteral(VELTA_DOCS_EXE), all + args);
        return p;
    }
    // One finished run: an exit code of -1 stands for a child that did not exit normally, such as
    // a crash, so it never equals the 0, 1 or 2 the tests expect.
    struct Run {
        int exitCode;
        QString err;
    };
    static Run finish(QProcess& p)
    {
        // The result of the wait is not checked; the exit status read next decides between the
        // exit code and -1.
        p.waitForFinished(100000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Every output of one test goes into a single scratch directory, made on the first call and
    // kept in dir_, so "recusado" names the same file each time within a test.
    QString pdf(const QString& name)
    {
        if (dir_.isEmpty())
            dir_ = test::scratchDir();
        return QDir(dir_).filePath(name + QStringLiteral(".pdf"));
    }
    // The text of a PDF, as pdftotext reads it.
    static QString textOf(const QString& file)
    {
        QProcess p;
        // -layout keeps the page's columns on their lines, and "-" sends the text to standard
        // output, which is read below.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Tests that read PDF text skip either that part or the whole test when pdftotext is not on
    // the PATH.
    static bool havePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }
    // The template is looked up by its description and handed to --template as its decimal id.
    QString templateArg(const QString& description) { return QString::number(templateId(description)); }

    // Empty until pdf() is first called.
    QString dir_;
};

// "1,0" is customer 1 under pt_BR; a value that is no number is refused, naming the parameter.
TEST_P(PrintCommand, ANumberTypedTheLocalWayPrintsItsRows)
{
    const QString out = pdf(QStringLiteral("cliente"));
    // LC_ALL=pt_BR.UTF-8 replaces start()'s C locale; under it ',' is the decimal separator, so
    // "1,0" has to be bound as the number 1 and print customer 1 only.
    auto ok = start({QStringLiteral("--template"), templateArg(QStringLiteral("Pedidos do cliente")),
                     QStringLiteral("--param"), QStringLiteral("ID_CLIENTE=1,0"),
                     QStringLiteral("--output"), out},
                    {QStringLiteral("LC_ALL=pt_BR.UTF-8")});
    const Run run = finish(*ok);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The names of customers 1 and 2 come from the demo database, so the PDF text can be checked
    // for the one and against the other.
    const QString name = demo().scalar(QStringLiteral("SELECT NOME FROM VELTA.CLIENTE WHERE ID_CLIENTE = 1")).toString();
    const QString other = demo().scalar(QStringLiteral("SELECT NOME FROM VELTA.CLIENTE WHERE ID_CLIENTE = 2")).toString();
    // An empty name would let the contains() check below pass on any text.
    ASSERT_FALSE(name.isEmpty());
    // Without pdftotext only the exit code above is checked.
    if (havePdfToText()) {
        const QString text = textOf(out);
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
        EXPECT_FALSE(text.contains(other));
    }

    // The same text under the C locale is no number there.
    for (const auto& [value, locale] : {std::pair{"abc", "pt_BR.UTF-8"}, std::pair{"1,0", "C.UTF-8"}}) {
        // Two refused cases: "abc" is no number under pt_BR, and "1,0" has no decimal comma under
        // C; each must exit 1, name the parameter and leave no "recusado" file.
        auto bad = start({QStringLiteral("--template"), templateArg(QStringLiteral("Pedidos do cliente")),
                          QStringLiteral("--param"), QStringLiteral("ID_CLIENTE=") + QLatin1String(value),
                          QStringLiteral("--output"), pdf(QStringLiteral("recusado"))},
                         {QStringLiteral("LC_ALL=") + QLatin1String(locale)});
        const Run refused = finish(*bad);
        // Exit code 1 is also what a refused login gets in the password test; the misuse cases
        // there (no password, two sources, an unreadable file) expect 2.
        EXPECT_EQ(refused.exitCode, 1) << value;
        EXPECT_TRUE(refused.err.contains(QStringLiteral("bad value for parameter ID_CLIENTE")))
            << refused.err.toStdString();
        // Both refused runs target this one path, so its absence shows neither of them wrote a
        // file.
        EXPECT_FALSE(QFile::exists(pdf(QStringLiteral("recusado"))));
    }
}

// Ten prints at once on one database, half listing one state and half another: each prints the
// orders of its own state only (the staged list is private to each print's connection).
TEST_P(PrintCommand, PrintsAtOnceEachReadTheirOwnListValues)
{
    // Every check of this test reads PDF text, so without pdftotext it is skipped rather than half
    // run.
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    // DATA_INI and DATA_FIM span 2000-01-01 to 2100-12-31, so only the UFS list restricts which
    // orders print.
    const QString id = templateArg(QStringLiteral("Pedidos por período"));
    const QStringList states{QStringLiteral("RJ"), QStringLiteral("SP")};
    std::vector<std::unique_ptr<QProcess>> runs;
    // All ten children are started before any is finished, so they run at the same time on the
    // same database; i % 2 gives even runs RJ and odd runs SP, and run i writes estado-i.
    for (int i = 0; i < 10; ++i)
        runs.push_back(start({QStringLiteral("--template"), id,
                              QStringLiteral("--param"), QStringLiteral("DATA_INI=2000-01-01"),
                              QStringLiteral("--param"), QStringLiteral("DATA_FIM=2100-12-31"),
                              QStringLiteral("--param"), QStringLiteral("UFS=") + states[i % 2],
                              QStringLiteral("--output"), pdf(QStringLiteral("estado-%1").arg(i))}));
    // Whole-word two-letter state codes; the set of codes found in a run's text must be exactly
    // that run's one state, so an order of the other state printed by mistake shows up as a second
    // code.
    static const QRegularExpression state(QStringLiteral("\\b(AC|AL|AP|AM|BA|CE|DF|ES|GO|MA|MT|MS|MG|"
                                                         "PA|PB|PR|PE|PI|RJ|RN|RS|RO|RR|SC|SP|SE|TO)\\b"));
    // Only the first "N pedido(s)" in the text is read (match, not globalMatch), and it must equal
    // the database's count of orders for the run's state.
    static const QRegularExpression count(QStringLiteral("(\\d+) pedido\\(s\\)"));
    for (int i = 0; i < 10; ++i) {
        // Runs are collected in start order; ASSERT_EQ stops the test at the first run that
        // failed, printing its standard error.
        const Run run = finish(*runs[size_t(i)]);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString text = textOf(pdf(QStringLiteral("estado-%1").arg(i)));
        QSet<QString> seen;
        for (auto it = state.globalMatch(text); it.hasNext();)
            seen.insert(it.next().captured(1));
        EXPECT_EQ(seen, QSet<QString>{states[i % 2]}) << "run " << i;
        // Orders are counted through their customer's UF, bound by name as :UF, the same
        // restriction the UFS list applies in the print.
        const int orders = demo().scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO P JOIN "
                                                        "VELTA.CLIENTE C ON C.ID_CLIENTE = P.ID_CLIENTE "
                                                        "WHERE C.UF = :UF"),
                                         {{QStringLiteral("UF"), states[i % 2]}}).toInt();
        EXPECT_EQ(count.match(text).captured(1).toInt(), orders) << "run " << i;
    }
}

// The user's password from a file, the standard input or the environment; none at all is a
// clear refusal (there is no terminal to ask on), never a wait.
TEST_P(PrintCommand, ThePasswordComesFromAFileTheStandardInputOrTheEnvironment)
{
    const QString id = templateArg(QStringLiteral("Faturamento por estado"));
    // The file holds "ana" followed by a newline; the "file" case expects exit 0, so the newline
    // is not read as part of the password.
    const QString file = QDir(test::scratchDir()).filePath(QStringLiteral("senha"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ana\n");
    }
    const QString out = pdf(QStringLiteral("senha"));
    // Per case: extra arguments, extra environment, bytes for standard input, the expected exit
    // code, and text standard error must contain (nullptr for none). Exit 2 is expected for a
    // missing, doubled or unreadable password source, 1 for the wrong password.
    const struct {
        const char* what;
        QStringList args;
        QStringList env;
        QByteArray input;
        int exitCode;
        const char* says;
    } cases[] = {
        {"file", {QStringLiteral("--password-file"), file}, {}, {}, 0, nullptr},
        {"standard input", {QStringLiteral("--password-file"), QStringLiteral("-")}, {}, "ana\n", 0, nullptr},
        {"environment", {}, {QStringLiteral("VELTA_PASSWORD=ana")}, {}, 0, nullptr},
        {"wrong", {}, {QStringLiteral("VELTA_PASSWORD=errada")}, {}, 1, "senha"},
        {"none", {}, {}, {}, 2, "password is required"},
        {"both", {QStringLiteral("--password-file"), file, QStringLiteral("--password"), QStringLiteral("ana")},
         {}, {}, 2, "cannot both be given"},
        {"absent file", {QStringLiteral("--password-file"), file + QStringLiteral(".x")}, {}, {}, 2,
         "--password-file: cannot read"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case's name to every failure reported inside this loop body.
        SCOPED_TRACE(c.what);
        // The PostgreSQL test server trusts every local login: a wrong password is not refused.
        if (QLatin1String(c.what) == QLatin1String("wrong") && GetParam() == QLatin1String("postgresql"))
            continue;
        // The output is removed first, so the existence check below reflects this case alone.
        QFile::remove(out);
        // `password` is false, so --password ana is not added and the password reaches the child
        // only through the case's own arguments, environment or standard input.
        auto p = start(QStringList{QStringLiteral("--template"), id, QStringLiteral("--output"), out} + c.args,
                       c.env, false);
        // Standard input is written and closed on every case, even when empty, so a child reading
        // it meets end of input instead of waiting for more.
        p->write(c.input);
        p->closeWriteChannel();
        const Run run = finish(*p);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // A PDF must exist exactly when the run exited 0.
        EXPECT_EQ(QFile::exists(out), c.exitCode == 0);
        if (c.says) {
            // The expected text is matched without regard to case.
            EXPECT_TRUE(run.err.contains(QLatin1String(c.says), Qt::CaseInsensitive)) << run.err.toStdString();
        }
        // The wrong password "errada" must never be echoed to standard error, on any case.
        EXPECT_FALSE(run.err.contains(QLatin1String("errada")));
        // A login refused is said as such, not taken for a template that cannot be read.
        if (QLatin1String(c.what) == QLatin1String("wrong")) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("cannot sign in as ANA"))) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains(QStringLiteral("cannot read template")));
        }
    }
}

// A database made with a role password of its own: print takes it from a file or the
// environment, and without it the role cannot be enabled.
TEST_P(PrintCommand, TheRolePasswordComesFromAFileOrTheEnvironment)
{
    if (GetParam() != QLatin1String("sqlite"))
        GTEST_SKIP() << "made by velta-docs init-db on a SQLite file";
    const QString dir = test::scratchDir();
    const QString database = QDir(dir).filePath(QStringLiteral("papel.db"));
    const QString roleFile = QDir(dir).filePath(QStringLiteral("papel"));
    {
        QFile f(roleFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written with a trailing newline, as the user's password file is; the "file" case expects
        // it to match the secret that the "environment" case gives without one.
        f.write("Papel-Secreto\n");
    }
    // init-db is run directly rather than through start(), which would add the print command and
    // --user; VELTA_ROLE_PASSWORD is removed so the file is the only source of the role password.
    QProcess init;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("VELTA_ROLE_PASSWORD"));
    init.setProcessEnvironment(e);
    // Makes a new SQLite file holding the demo content, its role password read from roleFile.
    init.start(QStringLiteral(VELTA_DOCS_EXE),
               {QStringLiteral("init-db"), QStringLiteral("--database"), database, QStringLiteral("--demo"),
                QStringLiteral("--role-password-file"), roleFile});
    // A failed or unfinished init stops the test, since every case below needs the file.
    ASSERT_TRUE(init.waitForFinished(100000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

    const QString out = pdf(QStringLiteral("papel"));
    // The template is given as the literal id 1 in the new file; the output path is shared by all
    // cases and removed before each.
    const QStringList print{QStringLiteral("--template"), QStringLiteral("1"), QStringLiteral("--output"), out};
    const struct {
        const char* what;
        QStringList args;
        QStringList env;
        int exitCode;
    } cases[] = {
        {"file", {QStringLiteral("--role-password-file"), roleFile}, {}, 0},
        {"environment", {}, {QStringLiteral("VELTA_ROLE_PASSWORD=Papel-Secreto")}, 0},
        {"none: the build's default does not fit", {}, {}, 1},
        {"wrong", {}, {QStringLiteral("VELTA_ROLE_PASSWORD=outra")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(out);
        // ANA's password is on the command line and `database` points start() at the new file, so
        // only the role password varies between cases.
        auto p = start(print + c.args, c.env, true, database);
        const Run run = finish(*p);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(QFile::exists(out), c.exitCode == 0);
        // The role secret must not appear in standard error on any case.
        EXPECT_FALSE(run.err.contains(QLatin1String("Papel-Secreto")));
        if (c.exitCode != 0) {
            // Every refused case must mention VELTA_USER in its message.
            EXPECT_TRUE(run.err.contains(QStringLiteral("VELTA_USER"))) << run.err.toStdString();
        }
    }
}

// One instance per entry of test::backends(); the name generator turns each value into the test
// name's suffix, and GetParam() returns the same string, compared above with "sqlite" and
// "postgresql".
INSTANTIATE_TEST_SUITE_P(Backends, PrintCommand, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace

namespace {

// The result of one synchronous velta-docs run, with both output streams decoded as UTF-8.
struct Output {
    int exitCode;
    QString out;
    QString err;
};
// Runs velta-docs with the inherited environment unchanged and waits up to 100 seconds; unlike
// PrintCommand::start it sets no locale and removes no password variable. An abnormal exit gives
// -1.
Output velta_docs(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VELTA_DOCS_EXE), args);
    p.waitForFinished(100000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// ASSERT_TRUE in a void helper returns from the helper only, so the calling test goes on after a
// failed open.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

// Every command's help starts with "usage: velta-docs COMMAND", never the program's path, and
// says what an integrator looks for: the CSV column types, the socket form of PostgreSQL.
TEST(CommandHelp, NamesTheCommandAndTellsTheFormsOfItsValues)
{
    // Each command's help must exit 0 and begin with the fixed program name, whatever path the
    // executable was started by.
    for (const char* command : {"init-db", "upgrade-db", "print", "render"}) {
        SCOPED_TRACE(command);
        const Output help = velta_docs({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: velta-docs %1").arg(QLatin1String(command)),
                                        Qt::CaseInsensitive))
            << help.out.toStdString();
        // VELTA_DOCS_EXE is the path the test starts the program by; it must not appear anywhere
        // in the help.
        EXPECT_FALSE(help.out.contains(QStringLiteral(VELTA_DOCS_EXE))) << help.out.toStdString();
    }
    const QString render = velta_docs({QStringLiteral("render"), QStringLiteral("--help")}).out;
    // Each column type a CSV header may carry, in its NAME:type form.
    for (const char* type : {"NAME:int", "NAME:number", "NAME:date", "NAME:datetime", "NAME:base64", "NAME:text"})
        EXPECT_TRUE(render.contains(QLatin1String(type))) << type;
    // print's help shows the socket form of a PostgreSQL URI.
    EXPECT_TRUE(velta_docs({QStringLiteral("print"), QStringLiteral("--help")})
                    .out.contains(QStringLiteral("postgresql:///dbname?host=/run/postgresql")));
}

// A nested section over CSV rows needs a link: without one render refuses, naming the section
// and the link to add; with one each customer lists only its own orders.
TEST(RenderCommand, ANestedSectionWithoutALinkIsRefused)
{
    const QDir dir(test::scratchDir());
    const QString data = dir.filePath(QStringLiteral("csv"));
    ASSERT_TRUE(QDir().mkpath(data));
    // Customer 1 has one order (10) and customer 2 has two (11 and 12), so a correctly linked
    // render shows "1 pedido(s)" and "2 pedido(s)"; typed columns carry :int, :date or :number and
    // the others carry no type.
    writeFile(QDir(data).filePath(QStringLiteral("CLIENTE.csv")),
              "ID_CLIENTE:int,NOME,CIDADE,UF\n1,Ana Lima,Niter\xc3\xb3i,RJ\n2,Bruno Costa,Campinas,SP\n");
    writeFile(QDir(data).filePath(QStringLiteral("PEDIDO.csv")),
              "ID_PEDIDO:int,ID_CLIENTE:int,DATA_PEDIDO:date,VALOR_TOTAL:number\n"
              "10,1,2024-03-05,100.5\n11,2,2024-03-06,20\n12,2,2024-03-07,30\n");
    // Registers the demo resources so the layout path below can be opened.
    demo::registerResources();
    QFile demoLayout(demo::reportLayoutPath(QStringLiteral("Clientes e pedidos")));
    ASSERT_TRUE(demoLayout.open(QIODevice::ReadOnly));
    // The demo layout is written unchanged as the unlinked file, which render must refuse.
    const QByteArray layout = demoLayout.readAll();
    const QString unlinked = dir.filePath(QStringLiteral("sem-link.vrl"));
    writeFile(unlinked, layout);
    const QString out = dir.filePath(QStringLiteral("render.pdf"));

    const Output refused = velta_docs({QStringLiteral("render"), QStringLiteral("--layout"), unlinked,
                                       QStringLiteral("--data"), data, QStringLiteral("--output"), out});
    EXPECT_EQ(refused.exitCode, 1);
    // The message must name both the master section and the exact --link form to add.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("nested under CLIENTE")) && refused.err.contains(QStringLiteral("--link PEDIDO=CLIENTE:FIELD")))
        << refused.err.toStdString();
    // A refused render leaves no output file.
    EXPECT_FALSE(QFile::exists(out));

    // The link line is inserted right after the layout's page line.
    const QByteArray page = "page paper=a4 orientation=portrait margins=15,10,15,10\n";
    const QString linked = dir.filePath(QStringLiteral("com-link.vrl"));
    // QByteArray(layout) makes a copy, since replace() changes its own object and layout is const.
    writeFile(linked, QByteArray(layout).replace(page, page + "link detail=\"PEDIDO\" master=\"CLIENTE\" "
                                                             "masterField=\"ID_CLIENTE\" detailField=\"ID_CLIENTE\"\n"));
    // The same link given two ways: inside the layout file, or as --link DETAIL=MASTER:FIELD next
    // to the unlinked layout; both must render.
    for (const QStringList& args : {QStringList{QStringLiteral("--layout"), linked},
                                    QStringList{QStringLiteral("--layout"), unlinked, QStringLiteral("--link"),
                                                QStringLiteral("PEDIDO=CLIENTE:ID_CLIENTE")}}) {
        // Removed so each form is judged on its own file.
        QFile::remove(out);
        const Output ok = velta_docs(QStringList{QStringLiteral("render")} + args
                                     + QStringList{QStringLiteral("--data"), data, QStringLiteral("--output"), out});
        EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), out, QStringLiteral("-")});
            text.waitForFinished(30000);
            const QString pages = QString::fromUtf8(text.readAllStandardOutput());
            // Both counts must appear: one order for customer 1 and two for customer 2, as in
            // PEDIDO.csv.
            EXPECT_TRUE(pages.contains(QStringLiteral("1 pedido(s)"))) << pages.toStdString();
            EXPECT_TRUE(pages.contains(QStringLiteral("2 pedido(s)"))) << pages.toStdString();
        }
    }
}
