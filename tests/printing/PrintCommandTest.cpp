// velta-docs print as a user runs it, on every backend: numbers typed the local way, and several
// prints at once on one database, each with its own list values.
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

class PrintCommand : public test::DemoDbTest {
protected:
    // velta-docs print as ANA, with `env` added to the environment (LC_ALL=C.UTF-8 unless set).
    std::unique_ptr<QProcess> start(const QStringList& args, const QStringList& env = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(e);
        p->start(QStringLiteral(VELTA_DOCS_EXE),
                 QStringList{QStringLiteral("print"), QStringLiteral("--database"), db().uri(),
                             QStringLiteral("--user"), QStringLiteral("ANA"),
                             QStringLiteral("--password"), QStringLiteral("ana")}
                     + args);
        return p;
    }
    struct Run {
        int exitCode;
        QString err;
    };
    static Run finish(QProcess& p)
    {
        p.waitForFinished(100000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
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
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static bool havePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }
    QString templateArg(const QString& description) { return QString::number(templateId(description)); }

    QString dir_;
};

// "1,0" is customer 1 under pt_BR; a value that is no number is refused, naming the parameter.
TEST_P(PrintCommand, ANumberTypedTheLocalWayPrintsItsRows)
{
    const QString out = pdf(QStringLiteral("cliente"));
    auto ok = start({QStringLiteral("--template"), templateArg(QStringLiteral("Pedidos do cliente")),
                     QStringLiteral("--param"), QStringLiteral("ID_CLIENTE=1,0"),
                     QStringLiteral("--output"), out},
                    {QStringLiteral("LC_ALL=pt_BR.UTF-8")});
    const Run run = finish(*ok);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString name = demo().scalar(QStringLiteral("SELECT NOME FROM VELTA.CLIENTE WHERE ID_CLIENTE = 1")).toString();
    const QString other = demo().scalar(QStringLiteral("SELECT NOME FROM VELTA.CLIENTE WHERE ID_CLIENTE = 2")).toString();
    ASSERT_FALSE(name.isEmpty());
    if (havePdfToText()) {
        const QString text = textOf(out);
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
        EXPECT_FALSE(text.contains(other));
    }

    // The same text under the C locale is no number there.
    for (const auto& [value, locale] : {std::pair{"abc", "pt_BR.UTF-8"}, std::pair{"1,0", "C.UTF-8"}}) {
        auto bad = start({QStringLiteral("--template"), templateArg(QStringLiteral("Pedidos do cliente")),
                          QStringLiteral("--param"), QStringLiteral("ID_CLIENTE=") + QLatin1String(value),
                          QStringLiteral("--output"), pdf(QStringLiteral("recusado"))},
                         {QStringLiteral("LC_ALL=") + QLatin1String(locale)});
        const Run refused = finish(*bad);
        EXPECT_EQ(refused.exitCode, 1) << value;
        EXPECT_TRUE(refused.err.contains(QStringLiteral("bad value for parameter ID_CLIENTE")))
            << refused.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf(QStringLiteral("recusado"))));
    }
}

// Ten prints at once on one database, half listing one state and half another: each prints the
// orders of its own state only (the staged list is private to each print's connection).
TEST_P(PrintCommand, PrintsAtOnceEachReadTheirOwnListValues)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString id = templateArg(QStringLiteral("Pedidos por período"));
    const QStringList states{QStringLiteral("RJ"), QStringLiteral("SP")};
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 10; ++i)
        runs.push_back(start({QStringLiteral("--template"), id,
                              QStringLiteral("--param"), QStringLiteral("DATA_INI=2000-01-01"),
                              QStringLiteral("--param"), QStringLiteral("DATA_FIM=2100-12-31"),
                              QStringLiteral("--param"), QStringLiteral("UFS=") + states[i % 2],
                              QStringLiteral("--output"), pdf(QStringLiteral("estado-%1").arg(i))}));
    static const QRegularExpression state(QStringLiteral("\\b(AC|AL|AP|AM|BA|CE|DF|ES|GO|MA|MT|MS|MG|"
                                                         "PA|PB|PR|PE|PI|RJ|RN|RS|RO|RR|SC|SP|SE|TO)\\b"));
    static const QRegularExpression count(QStringLiteral("(\\d+) pedido\\(s\\)"));
    for (int i = 0; i < 10; ++i) {
        const Run run = finish(*runs[size_t(i)]);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString text = textOf(pdf(QStringLiteral("estado-%1").arg(i)));
        QSet<QString> seen;
        for (auto it = state.globalMatch(text); it.hasNext();)
            seen.insert(it.next().captured(1));
        EXPECT_EQ(seen, QSet<QString>{states[i % 2]}) << "run " << i;
        const int orders = demo().scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.PEDIDO P JOIN "
                                                        "VELTA.CLIENTE C ON C.ID_CLIENTE = P.ID_CLIENTE "
                                                        "WHERE C.UF = :UF"),
                                         {{QStringLiteral("UF"), states[i % 2]}}).toInt();
        EXPECT_EQ(count.match(text).captured(1).toInt(), orders) << "run " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PrintCommand, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
