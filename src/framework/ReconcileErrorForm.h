#pragma once
// The update-error dialog: for one row that the database refused while a dataset's changes
// were applied, shows the kind of update, the error and, field by field, the wanted, current
// and original values, and lets the user choose what the dataset does with the row.
#include "db/ClientDataSet.h"
#include "db/DataSource.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace velta {

// Codes of the reconcile protocol and kinds of update, as the dataset defines them.
using db::ReconcileAction;
using db::UpdateKind;

QString actionCaption(ReconcileAction action);
QString updateKindCaption(UpdateKind kind);

// One field of the refused row as the dialog sees it. Absent values are invalid QVariants.
struct ReconcileField {
    enum Kind { Plain, Binary, ADT, Array };
    QString name;
    QString displayName;
    Kind kind = Plain;
    QVariant newValue; // what the user wanted (absent when unchanged or for a deletion)
    QVariant oldValue; // as first read (absent for an insertion)
    QVariant curValue; // as the database now holds it, when reported
};

// The text the dialog shows for a value: "<Inalterado>" when absent, "(Binary)", "(ADT)" or
// "(Array)" by kind, else the value as text (dates dd/mm/yyyy, numbers in the current
// locale), or the conversion error's message when it cannot be converted.
QString reconcileValueText(const QVariant& value, ReconcileField::Kind kind);

// What one dialog is given: the refused row, and where corrected values go.
struct ReconcileRequest {
    QString dataSetName;             // component name of the dataset
    UpdateKind kind = UpdateKind::Modify;
    QString errorMessage;
    QString errorContext;            // second line of the message when not empty
    QList<ReconcileField> fields;    // data fields only, in field order
    // Writes a corrected value (as typed) into field `index` as its new value.
    std::function<void(int index, const QString& text)> setNewValue;
};

class TReconcileErrorForm : public QDialog {
    Q_OBJECT
public:
    explicit TReconcileErrorForm(ReconcileRequest request, QWidget* parent = nullptr);
    ~TReconcileErrorForm() override;

    QLabel* IconImage = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* UpdateType = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* ErrorMsg = nullptr;
    QGroupBox* ActionGroup = nullptr;
    QTableWidget* UpdateData = nullptr;
    QCheckBox* ConflictsOnly = nullptr;
    QCheckBox* ChangedOnly = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Grid columns decided at creation (-1 when absent).
    int newColumn() const { return newCol_; }
    int conflictColumn() const { return curCol_; }
    int oldColumn() const { return oldCol_; }

    ReconcileAction selectedAction() const;
    void selectAction(ReconcileAction action);
    // The offered actions, in order.
    QList<ReconcileAction> offeredActions() const;

    void DisplayFieldValues();
    void UpdateDataSelectCell(int Column, int Row);
    void UpdateDataSetEditText(int Column, int Row, const QString& Value);

    // After OK with correct selected: writes every edited value through the request.
    void applyEditedValues();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        ReconcileField field;
        QString newText, oldText, curText, editText;
        bool edited = false;
    };
    void FormCreate();

    ReconcileRequest request_;
    QList<Entry> entries_;
    QButtonGroup* actions_ = nullptr;
    int newCol_ = -1, curCol_ = -1, oldCol_ = -1;
    bool filling_ = false;
};

// Shows the dialog for one refused row and returns the action chosen: abort unless the dialog
// ends with OK; for correct the edited values are written first.
ReconcileAction ResolveUpdateError(ReconcileRequest request);

// The request for the dataset's refused row (during its OnReconcileError): every field with
// its new, old and current value; corrections go to the fields' new values.
ReconcileRequest reconcileRequest(db::ClientDataSet* DataSet, UpdateKind UpdateKind,
                                  const db::UpdateError& Error);
ReconcileAction ResolveUpdateError(db::ClientDataSet* DataSet, UpdateKind UpdateKind,
                                   const db::UpdateError& Error);

} // namespace velta
