// Pictures of the framework's screens for review: runs only when VELTA_SCREENSHOT_DIR names a
// folder (scripts/screenshots/framework.sh sets it and runs this under a virtual display).
#include "TestScreens.h"

#include "framework/UReconcilie.h"

#include <QCheckBox>

#include <QDir>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace velta;
using namespace velta::test;

namespace {

void save(QWidget& w, const QString& name)
{
    w.show();
    w.raise();
    w.activateWindow();
    QTest::qWait(300);
    QPixmap shot;
    if (QGuiApplication::platformName() == u"xcb")
        shot = w.screen()->grabWindow(0, w.frameGeometry().x(), w.frameGeometry().y(),
                                      w.frameGeometry().width(), w.frameGeometry().height());
    if (shot.isNull())
        shot = w.grab();
    const QString path = QDir(qEnvironmentVariable("VELTA_SCREENSHOT_DIR")).filePath(name);
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

TEST(Screenshots, ListDetailAndUpdateError)
{
    if (qEnvironmentVariableIsEmpty("VELTA_SCREENSHOT_DIR"))
        GTEST_SKIP() << "VELTA_SCREENSHOT_DIR not set";
    TestDatabase database(QStringLiteral("sqlite"));
    TF_Teste list(database.conn.get());
    list.show();
    list.cxGrid1->selectRow(0);
    save(list, QStringLiteral("framework-list.png"));

    TF_TesteDetalhe detail(&list);
    detail.setWindowFlag(Qt::Window);
    save(detail, QStringLiteral("framework-detail.png"));
    detail.hide();

    ReconcileRequest r;
    r.dataSetName = QStringLiteral("Main_CDS");
    r.kind = UpdateKind::Modify;
    r.errorMessage = QStringLiteral("Registro alterado por outro usuário.");
    r.errorContext = QStringLiteral("UPDATE TESTE_FW SET NOME = ? WHERE ID_TESTE = ? AND NOME = ?");
    r.fields = {{"ID_TESTE", "Código", ReconcileField::Plain, {}, 1.0, {}},
                {"NOME", "Descrição", ReconcileField::Plain, QStringLiteral("MEU"),
                 QStringLiteral("ALFA"), QStringLiteral("OUTRO")},
                {"VALOR", "Valor", ReconcileField::Plain, {}, 10.5, {}}};
    TReconcileErrorForm dialog(r);
    dialog.ConflictsOnly->setChecked(false);
    save(dialog, QStringLiteral("framework-update-error.png"));
}

} // namespace
