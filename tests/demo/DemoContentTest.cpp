// The demo content: every report layout opens in the report designer as a file, init-db
// --demo stores those layouts and the contract in their template rows, the ERP rows are the
// same on every run and consistent, and none of it (nor any test double) is in the module.
#include "db/Query.h"
#include "demo/DemoContent.h"
#include "report/designer/ReportDesigner.h"
#include "session/InitDb.h"
#include "support/QtPrinters.h"
#include "support/SessionDb.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// An empty array when the file cannot be opened, so the stored layout cannot match a missing
// resource.
QByteArray resourceBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of a statement, each as its values joined by "|".
QStringList rows(db::Connection& conn, const QString& sql)
{
    // Each value goes through toString, so a null becomes an empty string; the order check relies
    // on this for customers without orders.
    db::Query q(conn, sql);
    q.Open();
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

TEST(DemoLayouts, EveryReportLayoutOpensInTheDesignerAsAFile)
{
    const QStringList names = demo::reportTemplates();
    ASSERT_EQ(names.size(), 4);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = demo::reportLayoutPath(name);
        ASSERT_TRUE(path.startsWith(QLatin1String(":/velta/demo/reports/"))) << path.toStdString();
        report::ReportDesigner designer;
        designer.setAllowSaveToFile(true);
        // The file dialog and the error box are replaced, so the open action runs without user
        // input, and any error text is captured for the check.
        designer.askOpenFile = [&](QWidget*, const QString&, const QString&) { return path; };
        QString error;
        designer.showError = [&](QWidget*, const QString& text) { error = text; };
        designer.action(QStringLiteral("A_AbrirArquivo"))->trigger();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(designer.model().layout().name, name);
    }
    // A document template has no report layout, and neither has an unknown name.
    EXPECT_TRUE(demo::reportLayoutPath(demo::documentTemplates().value(0)).isEmpty());
    EXPECT_TRUE(demo::reportLayoutPath(QStringLiteral("Nenhum")).isEmpty());
}

class DemoContent : public ::testing::TestWithParam<QString> {};

TEST_P(DemoContent, TemplateRowsHoldTheLayoutFilesAndTheContract)
{
    test::SessionDb db(GetParam());
    db::Connection admin;
    configureAdminConnection(admin, db.adminUri());
    db::Query q(admin, QStringLiteral("SELECT DESCRICAO, TIPO, NOME_ARQUIVO, MODELO FROM "
                                      "VELTA.MODELO_DOCUMENTO ORDER BY ID_MODELO_DOCUMENTO"));
    q.Open();
    QStringList descriptions;
    while (q.next()) {
        const QString description = q.value(0).toString();
        descriptions << description;
        const QByteArray stored = q.value(3).toByteArray();
        // Rows of type R are report layouts, which must be byte for byte the resource file. Every
        // other row is taken as the contract document.
        if (q.value(1).toString() == QLatin1String("R")) {
            EXPECT_EQ(stored, resourceBytes(demo::reportLayoutPath(description)))
                << description.toStdString();
        } else {
            EXPECT_EQ(q.value(2).toString(), QStringLiteral("contrato.odt"));
            // An OpenDocument text: a zip whose first entry, stored, is its media type.
            EXPECT_TRUE(stored.startsWith("PK\x03\x04"));
            EXPECT_EQ(stored.mid(30, 47), QByteArray("mimetypeapplication/vnd.oasis.opendocument.text"));
            EXPECT_TRUE(stored.contains("&lt;&lt;NOME&gt;&gt;"));
        }
    }
    // Reading in ID order gives the report templates first, then the document templates.
    EXPECT_EQ(descriptions, demo::reportTemplates() + demo::documentTemplates());
    // Every query's master and every parameter's lookup is a query of the same template.
    EXPECT_EQ(rows(admin, QStringLiteral(
                  "SELECT Q.NOME FROM VELTA.MODELO_DOCUMENTO_QUERY Q WHERE Q.ID_QUERY_MASTER IS NOT "
                  "NULL AND NOT EXISTS (SELECT 1 FROM VELTA.MODELO_DOCUMENTO_QUERY M WHERE "
                  "M.ID_MODELO_DOCUMENTO_QUERY = Q.ID_QUERY_MASTER AND "
                  "M.ID_MODELO_DOCUMENTO = Q.ID_MODELO_DOCUMENTO) "
                  "UNION ALL SELECT P.NOME FROM VELTA.MODELO_DOCUMENTO_PARAMETRO P WHERE "
                  "P.ID_MODELO_DOCUMENTO_QUERY IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                  "VELTA.MODELO_DOCUMENTO_QUERY M WHERE M.ID_MODELO_DOCUMENTO_QUERY = "
                  "P.ID_MODELO_DOCUMENTO_QUERY AND M.ID_MODELO_DOCUMENTO = P.ID_MODELO_DOCUMENTO)")),
              QStringList());
}

TEST_P(DemoContent, ErpRowsAreTheSameEveryTimeAndOrdersAddUp)
{
    // Each call builds a fresh database and seeds it, so two calls compare two independent runs.
    const auto erp = [&] {
        test::SessionDb db(GetParam(), false);
        db::Connection admin;
        configureAdminConnection(admin, db.adminUri());
        demo::seedErp(admin, {5, 4});
        // Both totals are multiplied by 100 and rounded, so sums of floating-point products
        // compare as whole numbers.
        return rows(admin, QStringLiteral(
            "SELECT C.ID_CLIENTE, C.NOME, C.UF, P.ID_PEDIDO, P.DATA_PEDIDO, P.VALOR_TOTAL, "
            "(SELECT ROUND(SUM(I.QUANTIDADE * I.PRECO_UNITARIO) * 100) FROM VELTA.PEDIDO_ITEM I "
            "WHERE I.ID_PEDIDO = P.ID_PEDIDO), ROUND(P.VALOR_TOTAL * 100) "
            "FROM VELTA.CLIENTE C LEFT JOIN VELTA.PEDIDO P ON P.ID_CLIENTE = C.ID_CLIENTE "
            "ORDER BY C.ID_CLIENTE, P.ID_PEDIDO"));
    };
    const QStringList first = erp();
    // The same rows twice means seeding gives the same result on every run.
    EXPECT_EQ(erp(), first);
    QStringList customers;
    int orders = 0;
    for (const QString& row : first) {
        const QStringList v = row.split(QLatin1Char('|'));
        customers << v[0];
        // Through the LEFT JOIN, a customer without orders has a null order id, read as an empty
        // string.
        if (v[3].isEmpty())
            continue;
        ++orders;
        EXPECT_EQ(v[6], v[7]) << row.toStdString(); // the order's total is its items' sum
    }
    // A customer appears once per order, so duplicates are removed before counting the 5
    // customers.
    customers.removeDuplicates();
    EXPECT_EQ(customers.size(), 5);
    EXPECT_GT(orders, 0);
    EXPECT_LE(orders, 5 * 4);
}

// One instance per backend, named after the backend.
INSTANTIATE_TEST_SUITE_P(Backends, DemoContent, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

TEST(DemoContentOutsideTheModule, TheModuleHoldsNoDemoContentNorTestDouble)
{
    QProcess nm;
    // -C demangles the symbols, so namespaces can be searched as plain text.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral(VELTA_MODULE_PATH)});
    if (!nm.waitForStarted())
        GTEST_SKIP() << "nm is not installed";
    ASSERT_TRUE(nm.waitForFinished(60000));
    const QString symbols = QString::fromUtf8(nm.readAllStandardOutput());
    // Without readable velta symbols, the two absence checks below would pass whatever the module
    // held.
    ASSERT_TRUE(symbols.contains(QLatin1String("velta::"))) << "the module's symbols are not readable";
    EXPECT_FALSE(symbols.contains(QLatin1String("velta::demo::")));
    EXPECT_FALSE(symbols.contains(QLatin1String("FakeOfficeSuite")));
}

} // namespace
