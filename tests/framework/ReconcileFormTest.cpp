// The update-error dialog on its own: columns per kind of update, actions offered, value
// texts, filters and editing in correct mode.
#include "framework/ModalRunner.h"
#include "framework/ReconcileErrorForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// Builds a request with three fields: ID_TESTE has only an original value, NOME has new "novo",
// original "velho" and, only when withCurrent is set, current "outro", and DADOS is binary with
// only a new value.
ReconcileRequest request(UpdateKind kind, bool withCurrent)
{
    ReconcileRequest r;
    r.dataSetName = "Main_CDS";
    r.kind = kind;
    r.errorMessage = "Registro alterado por outro usuário";
    r.errorContext = "UPDATE VELTA.TESTE";
    ReconcileField id{"ID_TESTE", "Código", ReconcileField::Plain, {}, 1.0, {}};
    ReconcileField name{"NOME", "Nome", ReconcileField::Plain, QString("novo"), QString("velho"),
                        withCurrent ? QVariant(QString("outro")) : QVariant()};
    ReconcileField blob{"DADOS", "Dados", ReconcileField::Binary, QByteArray("x"), {}, {}};
    r.fields = {id, name, blob};
    return r;
}

QStringList headings(const TReconcileErrorForm& f)
{
    QStringList out;
    for (int c = 0; c < f.UpdateData->columnCount(); ++c)
        out << f.UpdateData->horizontalHeaderItem(c)->text();
    return out;
}

// Every row is expected to hold an item in col.
QStringList column(const TReconcileErrorForm& f, int col)
{
    QStringList out;
    for (int r = 0; r < f.UpdateData->rowCount(); ++r)
        out << f.UpdateData->item(r, col)->text();
    return out;
}

TEST(ReconcileForm, ColumnsPerKindOfUpdate)
{
    struct Case {
        UpdateKind kind;
        bool current;
        QStringList headings;
    } cases[] = {
        {UpdateKind::Modify, true,
         {"Nome do Campo", "Alteração do Valor", "Valor Conflitante", "Valor Original"}},
        {UpdateKind::Modify, false, {"Nome do Campo", "Alteração do Valor", "Valor Original"}},
        {UpdateKind::Insert, true, {"Nome do Campo", "Inclusão do Valor", "Valor Conflitante"}},
        {UpdateKind::Insert, false, {"Nome do Campo", "Inclusão do Valor"}},
        {UpdateKind::Delete, true, {"Nome do Campo", "Valor Original", "Valor Conflitante"}},
        {UpdateKind::Delete, false, {"Nome do Campo", "Valor Original"}},
    };
    for (const Case& c : cases) {
        TReconcileErrorForm f(request(c.kind, c.current));
        EXPECT_EQ(headings(f), c.headings) << int(c.kind) << c.current;
        // There is nothing to compare as changed on a delete, so that filter is disabled.
        EXPECT_EQ(f.ChangedOnly->isEnabled(), c.kind != UpdateKind::Delete);
        // The conflicts filter is enabled, and starts checked, only when there are current values.
        EXPECT_EQ(f.ConflictsOnly->isEnabled(), c.current);
        EXPECT_EQ(f.ConflictsOnly->isChecked(), c.current);
        const QList<ReconcileAction> basic{ReconcileAction::Skip, ReconcileAction::Cancel,
                                           ReconcileAction::Correct};
        QList<ReconcileAction> expected = basic;
        // Refresh and Merge are offered only when there are current values, and Skip is always
        // selected first.
        if (c.current)
            expected << ReconcileAction::Refresh << ReconcileAction::Merge;
        EXPECT_EQ(f.offeredActions(), expected);
        EXPECT_EQ(f.selectedAction(), ReconcileAction::Skip);
    }
}

TEST(ReconcileForm, CaptionMessageAndValueTextsPerAction)
{
    TReconcileErrorForm f(request(UpdateKind::Modify, true));
    EXPECT_EQ(f.windowTitle(), "Erro na Atualização - Main_CDS");
    EXPECT_EQ(f.UpdateType->text(), "Alteração");
    // Message and context are joined by a newline.
    EXPECT_EQ(f.ErrorMsg->toPlainText(), "Registro alterado por outro usuário\nUPDATE VELTA.TESTE");
    // Unchecking the filter shows all three fields; with it on, only NOME would appear.
    f.ConflictsOnly->setChecked(false);
    f.show();
    EXPECT_EQ(column(f, 0), (QStringList{"Código", "Nome", "Dados"}));
    // Empty values read "<Inalterado>", and binary fields read "(Binary)" whatever their content.
    EXPECT_EQ(column(f, 1), (QStringList{"<Inalterado>", "novo", "(Binary)"}));
    EXPECT_EQ(column(f, 2), (QStringList{"<Inalterado>", "outro", "<Inalterado>"}));
    EXPECT_EQ(column(f, 3), (QStringList{"1", "velho", "<Inalterado>"}));

    f.selectAction(ReconcileAction::Cancel);
    // Under Cancel the new-value column shows every field as unchanged.
    EXPECT_EQ(column(f, 1), (QStringList{"<Inalterado>", "<Inalterado>", "<Inalterado>"}));
    f.selectAction(ReconcileAction::Merge); // original column shows the current value
    EXPECT_EQ(column(f, 3), (QStringList{"1", "outro", "<Inalterado>"}));
    // Leaving Cancel puts the new values back.
    EXPECT_EQ(column(f, 1), (QStringList{"<Inalterado>", "novo", "(Binary)"}));

    f.ConflictsOnly->setChecked(true);
    // Only NOME has a current value, so only it is kept.
    EXPECT_EQ(column(f, 0), QStringList{"Nome"});
    f.ChangedOnly->setChecked(true);
    // Adding the changed filter keeps NOME, which has a new value.
    EXPECT_EQ(column(f, 0), QStringList{"Nome"});
}

TEST(ReconcileForm, FiltersThatLeaveNothingShowNoRecords)
{
    ReconcileRequest r = request(UpdateKind::Insert, false);
    for (auto& field : r.fields)
        field.newValue = QVariant();
    TReconcileErrorForm f(r);
    f.show();
    f.ChangedOnly->setChecked(true);
    // When the filters leave no field, a single placeholder row appears with an empty value cell.
    EXPECT_EQ(column(f, 0), QStringList{"<Sem Registros>"});
    EXPECT_EQ(column(f, 1), QStringList{""});
}

TEST(ReconcileForm, ValueTexts)
{
    // The default locale is saved and put back by hand, since the dates and numbers below are
    // formatted with the Brazilian one.
    auto l = QLocale();
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(reconcileValueText({}, ReconcileField::Plain), "<Inalterado>");
    EXPECT_EQ(reconcileValueText(QByteArray("a"), ReconcileField::Binary), "(Binary)");
    EXPECT_EQ(reconcileValueText(1, ReconcileField::ADT), "(ADT)");
    EXPECT_EQ(reconcileValueText(1, ReconcileField::Array), "(Array)");
    EXPECT_EQ(reconcileValueText(1234.5, ReconcileField::Plain), "1234,5");
    EXPECT_EQ(reconcileValueText(QDate(2024, 3, 9), ReconcileField::Plain), "09/03/2024");
    // A type with no conversion to text gives an error text in place of the value.
    EXPECT_TRUE(reconcileValueText(QVariant::fromValue(QSize(1, 2)), ReconcileField::Plain)
                    .startsWith("Não foi possível converter"));
    QLocale::setDefault(l);
}

TEST(ReconcileForm, CorrectionsSurviveActionChangesAndAreWrittenOnOk)
{
    QStringList written;
    ReconcileRequest r = request(UpdateKind::Modify, true);
    // Records each write as index=text; index 1 is NOME, the second field.
    r.setNewValue = [&](int index, const QString& text) {
        written << QString("%1=%2").arg(index).arg(text);
    };
    ScriptedModal modal;
    // The step runs against the dialog that ResolveUpdateError shows modally, which is why it can
    // be cast to the form.
    modal.then([&](QDialog& d) {
        auto& f = static_cast<TReconcileErrorForm&>(d);
        f.selectAction(ReconcileAction::Skip);
        f.UpdateData->setCurrentCell(0, 1);
        // Editing is allowed only under Correct, and only in the new-value column; the triggers
        // follow the current cell.
        EXPECT_EQ(f.UpdateData->editTriggers(), QAbstractItemView::NoEditTriggers);
        f.selectAction(ReconcileAction::Correct);
        f.UpdateData->setCurrentCell(0, 1);
        EXPECT_NE(f.UpdateData->editTriggers(), QAbstractItemView::NoEditTriggers);
        f.UpdateData->setCurrentCell(0, 2); // conflict column is never editable
        EXPECT_EQ(f.UpdateData->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Setting the item text directly stands for what the cell editor commits.
        f.UpdateData->item(0, 1)->setText("corrigido"); // as the cell editor commits it
        f.selectAction(ReconcileAction::Skip);
        // Another action shows the request's value, and going back to Correct brings the
        // correction back.
        EXPECT_EQ(f.UpdateData->item(0, 1)->text(), "novo");
        f.selectAction(ReconcileAction::Correct);
        EXPECT_EQ(f.UpdateData->item(0, 1)->text(), "corrigido");
        QTest::mouseClick(f.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(ResolveUpdateError(r), ReconcileAction::Correct);
    EXPECT_EQ(written, QStringList{"1=corrigido"});

    // Anything but OK aborts, and nothing is written.
    written.clear();
    // The second call ends on Cancel and the third on closing the window; both must return Abort
    // and write nothing.
    modal.then([](QDialog& d) {
        auto& f = static_cast<TReconcileErrorForm&>(d);
        f.selectAction(ReconcileAction::Correct);
        f.UpdateData->item(0, 1)->setText("x");
        QTest::mouseClick(f.CancelBtn, Qt::LeftButton);
    });
    modal.then([](QDialog& d) { d.close(); });
    EXPECT_EQ(ResolveUpdateError(r), ReconcileAction::Abort);
    EXPECT_EQ(ResolveUpdateError(r), ReconcileAction::Abort);
    EXPECT_TRUE(written.isEmpty());
}

} // namespace
