// The demo contract filled for every demo customer by the real LibreOffice: in process (the
// text of each produced file checked) and through `velta-docs print` (PDF files, and the
// refusal when no office can start). Skipped where the office is not installed.
#include "db/Query.h"
#include "demo/DemoContent.h"
#include "printing/HeadlessPrint.h"
#include "printing/office/LibreOfficeSuite.h"
#include "session/Global_Library.h"
#include "support/DemoSession.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

using namespace velta;

namespace {

class OfficeDocumentsLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!LibreOfficeSuite::OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or its SDK is not installed";
        demo_ = std::make_unique<test::DemoSession>(QStringLiteral("sqlite"));
    }
    void TearDown() override { demo_.reset(); }

    QList<QStringList> rows(const QString& sql)
    {
        db::Query q(*Global_Library->DBXConnection, sql);
        q.Open();
        QList<QStringList> out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row;
        }
        return out;
    }
    double contractId() { return demo_->templateId(demo::documentTemplates().value(0)); }

    std::unique_ptr<test::DemoSession> demo_;
};

QString velta_docs()
{
    return QStringLiteral(VELTA_BINARY_DIR "/apps/velta-docs/velta-docs");
}

} // namespace

TEST_F(OfficeDocumentsLive, FillsTheDemoContractForEveryCustomer)
{
    HeadlessPrintRequest request;
    request.templateId = contractId();
    // A blank customer: one contract per customer.
    request.params = {{QStringLiteral("DATA_CONTRATO"), QStringLiteral("05/03/2025")},
                      {QStringLiteral("ID_CLIENTE"), QString()}};
    request.output = QDir(test::scratchDir()).filePath(QStringLiteral("contratos"));
    const HeadlessPrintResult result = printTemplateHeadless(*Global_Library->DBXConnection, request);

    const auto customers = rows(QStringLiteral("SELECT C.NOME, C.CIDADE, C.UF, (SELECT COUNT(*) FROM "
                                               "VELTA.PEDIDO P WHERE P.ID_CLIENTE = C.ID_CLIENTE) "
                                               "FROM VELTA.CLIENTE C ORDER BY C.ID_CLIENTE"));
    ASSERT_EQ(result.files.size(), customers.size());
    ASSERT_GT(customers.size(), 0);
    LibreOfficeSuite suite;
    suite.OpenOfficeStart();
    const OfficePropertyList hidden = OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true);
    for (qsizetype i = 0; i < result.files.size(); ++i) {
        EXPECT_TRUE(result.files[i].endsWith(QStringLiteral("contrato-%1.odt").arg(i + 1, 2, 10, QLatin1Char('0'))));
        auto doc = suite.OpenOfficeLoad(OfficeFileUrl(result.files[i]), hidden);
        const QString text = suite.OpenOfficeText(doc);
        suite.OpenOfficeDispose(doc);
        const QStringList& c = customers[i];
        EXPECT_TRUE(text.contains(QStringLiteral("CONTRATANTE: %1, estabelecido(a) em %2 - %3.").arg(c[0], c[1], c[2])))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("dos quais %1 constam").arg(c[3])));
        EXPECT_TRUE(text.contains(QStringLiteral("%1, 05/03/2025.").arg(c[1])));
        EXPECT_FALSE(text.contains(QStringLiteral("<<"))) << text.toStdString();
    }
}

TEST_F(OfficeDocumentsLive, VeltaDocsPrintWritesPdfsAndRefusesWithoutAnOffice)
{
    if (!QFileInfo::exists(velta_docs()))
        GTEST_SKIP() << "velta-docs is not built";
    const QString out = QDir(test::scratchDir()).filePath(QStringLiteral("contratos-pdf"));
    const QStringList args = {QStringLiteral("print"), QStringLiteral("--database"), demo_->db().uri(),
                              QStringLiteral("--user"), QStringLiteral("ANA"),
                              QStringLiteral("--password"), QStringLiteral("ana"),
                              QStringLiteral("--template"), QString::number(contractId()),
                              QStringLiteral("--output"), out, QStringLiteral("--format"),
                              QStringLiteral("pdf")};
    // The run's shared temporary folder: empty before, and empty again after the run.
    const QString sharedTmp = QDir(test::scratchDir()).filePath(QStringLiteral("tmp-compartilhado"));
    QDir(sharedTmp).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(sharedTmp));
    QProcess run;
    QProcessEnvironment runEnv = QProcessEnvironment::systemEnvironment();
    runEnv.insert(QStringLiteral("TMPDIR"), sharedTmp);
    // Qt makes its runtime folder under TMPDIR when the session names none; that is not the
    // office's.
    const QString runtime = QDir(test::scratchDir()).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    runEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    run.setProcessEnvironment(runEnv);
    // Sockets older runs left behind: a process id is reused, so only a new one counts.
    const auto officeSockets = [] {
        QStringList names = QDir(QStringLiteral("/tmp")).entryList(
            {QStringLiteral("OSL_PIPE_*_velta_office_*")}, QDir::AllEntries | QDir::System);
        return QSet<QString>(names.begin(), names.end());
    };
    const QSet<QString> socketsBefore = officeSockets();
    run.start(velta_docs(), args);
    ASSERT_TRUE(run.waitForStarted());
    const qint64 runPid = run.processId();
    ASSERT_TRUE(run.waitForFinished(600000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QStringList files = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(files.size(), 1); // the contract of the default customer
    EXPECT_EQ(QDir(sharedTmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
    // Nothing but the finished documents in the output folder.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
              files.size());
    // The connection's pipe socket, which the office makes in the system's temporary folder
    // whatever TMPDIR says and names after the run's process, is gone as well.
    QStringList leftSockets;
    for (const QString& name : officeSockets() - socketsBefore)
        if (name.contains(QStringLiteral("_velta_office_%1_").arg(runPid)))
            leftSockets << name;
    EXPECT_EQ(leftSockets, QStringList());
    for (const QString& file : files) {
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));
    }

    QProcess refused;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTA_LIBREOFFICE_PROGRAM"), QDir(test::scratchDir()).filePath(QStringLiteral("sem-office")));
    refused.setProcessEnvironment(env);
    refused.start(velta_docs(), args);
    ASSERT_TRUE(refused.waitForFinished(120000));
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(refused.readAllStandardError()).contains(QStringLiteral("no office suite is available")));
}
