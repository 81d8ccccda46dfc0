// Pictures of the framework's screens for review: runs only when VELTA_SCREENSHOT_DIR names a
// folder (scripts/screenshots/framework.sh sets it and runs this under a virtual display).
#include "TestScreens.h"

#include "framework/ReconcileErrorForm.h"

#include "support/Screenshots.h"

#include <QCheckBox>

using namespace velta;
using namespace velta::test;

namespace {

using Screenshots = ScreenshotTest;

TEST_F(Screenshots, ListDetailAndUpdateError)
{
    TestDatabase database(QStringLiteral("sqlite"));
    TF_Teste list(database.conn.get());
    list.show();
    list.cxGrid1->selectRow(0);
    saveWindow(list, QStringLiteral("framework-list.png"));
    // What the picture shows: the rows of the table, the first one current.
    ASSERT_GT(list.Main_CDS->RecordCount(), 0);
    EXPECT_EQ(list.cxGrid1->model()->rowCount(), list.Main_CDS->RecordCount());
    EXPECT_EQ(list.cxGrid1->currentIndex().row(), 0);

    TF_TesteDetalhe detail(&list);
    detail.setWindowFlag(Qt::Window);
    saveWindow(detail, QStringLiteral("framework-detail.png"));
    // The detail shows the list's current row.
    EXPECT_EQ(detail.DBEditNOME->text(), list.Main_CDS->FieldByName(QStringLiteral("NOME")).AsString());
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
    saveWindow(dialog, QStringLiteral("framework-update-error.png"));
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral("Main_CDS")));
}

} // namespace
