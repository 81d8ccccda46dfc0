/*
 * Shows a failed record update from a dataset and lets the user choose how to resolve it.
 * reconcileRequest copies each field's new, old and current values from a ClientDataSet into a
 * ReconcileRequest, together with a setter closure. ResolveUpdateError shows TReconcileErrorForm
 * through ShowModal and returns the chosen action, or Abort when the dialog is not accepted.
 * FormCreate builds the columns and offered actions once, from the update kind and whether any
 * field has a current value. DisplayFieldValues then refills the grid on each action or filter
 * change. Edits in the new-value column are kept per entry and written back only for Correct.
 */
#include "framework/ReconcileErrorForm.h"

#include "framework/ModalRunner.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velta {

namespace {
// This marker is both displayed and compared against: the filters and the Merge/Refresh choice
// treat a cell with this text as having no value.
const QString kUnchanged = QStringLiteral("<Inalterado>");
} // namespace

QString actionCaption(ReconcileAction action)
{
    switch (action) {
    case ReconcileAction::Skip: return QObject::tr("Pular");
    case ReconcileAction::Abort: return QObject::tr("Abortar");
    case ReconcileAction::Merge: return QObject::tr("Juntar");
    case ReconcileAction::Correct: return QObject::tr("Corrigir");
    case ReconcileAction::Cancel: return QObject::tr("Cancelar");
    case ReconcileAction::Refresh: return QObject::tr("Atualizar");
    }
    // Reached only for a value outside the enum, which gets an empty caption.
    return {};
}

QString updateKindCaption(UpdateKind kind)
{
    switch (kind) {
    case UpdateKind::Modify: return QObject::tr("Alteração");
    case UpdateKind::Insert: return QObject::tr("Inclusão");
    case UpdateKind::Delete: return QObject::tr("Exclusão");
    }
    return {};
}

QString reconcileValueText(const QVariant& value, ReconcileField::Kind kind)
{
    // An invalid QVariant means no value and shows the marker. A valid but null value shows as
    // empty text, after the Binary, ADT and Array captions have been checked.
    if (!value.isValid())
        return kUnchanged;
    switch (kind) {
    case ReconcileField::Binary: return QStringLiteral("(Binary)");
    case ReconcileField::ADT: return QStringLiteral("(ADT)");
    case ReconcileField::Array: return QStringLiteral("(Array)");
    case ReconcileField::Plain: break;
    }
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly midnight is shown as a date only.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale loc;
        // Setting the options this way replaces all others and leaves grouping off. 'g' with 15
        // significant digits writes 1234.5 as "1234.5", or "1234,5" under a comma locale.
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(value.toDouble(), 'g', 15);
    }
    default: break;
    }
    if (!value.canConvert<QString>())
        return QObject::tr("Não foi possível converter um valor do tipo %1 em texto")
            .arg(QString::fromLatin1(value.typeName()));
    return value.toString();
}

TReconcileErrorForm::TReconcileErrorForm(ReconcileRequest request, QWidget* parent)
    : QDialog(parent), request_(std::move(request))
{
    setObjectName(QStringLiteral("ReconcileErrorForm"));
    setWindowTitle(tr("Erro"));
    // The size is fixed and every child below is placed at absolute coordinates within it.
    setFixedSize(527, 311);

    IconImage = new QLabel(this);
    IconImage->setObjectName(QStringLiteral("IconImage"));
    IconImage->setGeometry(8, 8, 34, 34);
    IconImage->setAlignment(Qt::AlignCenter);
    IconImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));

    Label1 = new QLabel(tr("Tipo de Atualização:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(50, 8, 120, 16);
    UpdateType = new QLabel(this);
    UpdateType->setObjectName(QStringLiteral("UpdateType"));
    UpdateType->setGeometry(178, 8, 150, 16);
    QFont bold = UpdateType->font();
    bold.setBold(true);
    UpdateType->setFont(bold);

    Label3 = new QLabel(tr("Mensagem de Erro:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(50, 28, 120, 16);
    ErrorMsg = new QPlainTextEdit(this);
    ErrorMsg->setObjectName(QStringLiteral("ErrorMsg"));
    ErrorMsg->setGeometry(50, 46, 326, 66);
    ErrorMsg->setReadOnly(true);
    ErrorMsg->setFocusPolicy(Qt::NoFocus);
    ErrorMsg->setFrameShape(QFrame::NoFrame);
    // The message box takes the window colour as its base, so it reads as a label.
    QPalette memoPal = ErrorMsg->palette();
    memoPal.setColor(QPalette::Base, palette().color(QPalette::Window));
    ErrorMsg->setPalette(memoPal);

    ActionGroup = new QGroupBox(tr("Ação"), this);
    ActionGroup->setObjectName(QStringLiteral("ActionGroup"));
    ActionGroup->setGeometry(386, 4, 133, 112);
    auto* actionLayout = new QVBoxLayout(ActionGroup);
    actionLayout->setContentsMargins(8, 4, 4, 2);
    actionLayout->setSpacing(0);
    // Button ids are the integer values of ReconcileAction, which lets checkedId be cast straight
    // back in selectedAction.
    actions_ = new QButtonGroup(this);

    UpdateData = new QTableWidget(this);
    UpdateData->setObjectName(QStringLiteral("UpdateData"));
    UpdateData->setGeometry(8, 122, 511, 150);
    UpdateData->verticalHeader()->hide();
    UpdateData->horizontalHeader()->setDefaultSectionSize(119);
    UpdateData->horizontalHeader()->setHighlightSections(false);
    UpdateData->setSelectionMode(QAbstractItemView::SingleSelection);
    UpdateData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UpdateData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ConflictsOnly = new QCheckBox(tr("Mostrar somente campos conflitantes"), this);
    ConflictsOnly->setObjectName(QStringLiteral("ConflictsOnly"));
    ConflictsOnly->setGeometry(8, 276, 260, 17);
    ChangedOnly = new QCheckBox(tr("Mostrar todos campos alterados"), this);
    ChangedOnly->setObjectName(QStringLiteral("ChangedOnly"));
    ChangedOnly->setGeometry(8, 292, 260, 17);

    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(362, 280, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("Cancelar"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(444, 280, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate runs before the signals are connected, so its initial checks do not trigger a
    // refill; DisplayFieldValues would also return early while the form is hidden.
    FormCreate();

    connect(actions_, &QButtonGroup::idClicked, this, [this] { DisplayFieldValues(); });
    connect(ConflictsOnly, &QCheckBox::toggled, this, [this] { DisplayFieldValues(); });
    connect(ChangedOnly, &QCheckBox::toggled, this, [this] { DisplayFieldValues(); });
    // currentCellChanged delivers row then column, and the arguments are swapped to match
    // UpdateDataSelectCell.
    connect(UpdateData, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { UpdateDataSelectCell(column, row); });
    // Any itemChanged raised while DisplayFieldValues fills cells is ignored, so only user edits
    // are recorded.
    connect(UpdateData, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_)
            UpdateDataSetEditText(item->column(), item->row(), item->text());
    });
}

TReconcileErrorForm::~TReconcileErrorForm() = default;

void TReconcileErrorForm::FormCreate()
{
    bool hasCurrent = false;
    for (const ReconcileField& f : request_.fields) {
        Entry e;
        e.field = f;
        const bool del = request_.kind == UpdateKind::Delete;
        const bool ins = request_.kind == UpdateKind::Insert;
        // A deletion has no new value and an insertion no old value, so those show the unchanged
        // marker.
        e.newText = reconcileValueText(del ? QVariant() : f.newValue, f.kind);
        e.oldText = reconcileValueText(ins ? QVariant() : f.oldValue, f.kind);
        e.curText = reconcileValueText(f.curValue, f.kind);
        // A single field with a current value is enough to add the conflict column and the Refresh
        // and Merge actions.
        if (f.curValue.isValid())
            hasCurrent = true;
        entries_.append(e);
    }

    // Columns.
    QStringList headings{tr("Nome do Campo")};
    // For a Modify with current values, the columns are: name, new value (1), conflicting value
    // (2), original value (3). For a Delete without current values, they are: name and original
    // (1). A column not created keeps a negative index, which the checks treat as absent.
    if (request_.kind != UpdateKind::Delete) {
        newCol_ = 1;
        headings << updateKindCaption(request_.kind) + tr(" do Valor");
    } else {
        oldCol_ = 1;
        headings << tr("Valor Original");
    }
    if (hasCurrent) {
        curCol_ = int(headings.size());
        headings << tr("Valor Conflitante");
    }
    if (request_.kind == UpdateKind::Modify) {
        oldCol_ = int(headings.size());
        headings << tr("Valor Original");
    }
    UpdateData->setColumnCount(int(headings.size()));
    UpdateData->setHorizontalHeaderLabels(headings);

    setWindowTitle(tr("Erro na Atualização - %1").arg(request_.dataSetName));
    UpdateType->setText(updateKindCaption(request_.kind));
    QString msg = request_.errorMessage;
    if (!request_.errorContext.isEmpty())
        msg += QLatin1Char('\n') + request_.errorContext;
    ErrorMsg->setPlainText(msg);

    // Conflicts-only starts checked only when there is a conflict column; changed-only needs a
    // new-value column.
    ConflictsOnly->setEnabled(curCol_ >= 0);
    ConflictsOnly->setChecked(curCol_ >= 0);
    ChangedOnly->setEnabled(newCol_ >= 0);

    // Skip is added first and so becomes the default choice at the checked line below. Abort is
    // never offered; it is returned only when the dialog is not accepted.
    QList<ReconcileAction> offered{ReconcileAction::Skip, ReconcileAction::Cancel,
                                   ReconcileAction::Correct};
    if (curCol_ >= 0)
        offered << ReconcileAction::Refresh << ReconcileAction::Merge;
    for (ReconcileAction a : offered) {
        auto* radio = new QRadioButton(actionCaption(a), ActionGroup);
        radio->setObjectName(QStringLiteral("Action%1").arg(int(a)));
        ActionGroup->layout()->addWidget(radio);
        actions_->addButton(radio, int(a));
    }
    actions_->buttons().first()->setChecked(true);
    static_cast<QVBoxLayout*>(ActionGroup->layout())->addStretch(1);

    UpdateData->verticalHeader()->setDefaultSectionSize(
        UpdateData->fontMetrics().height() + 7);
}

ReconcileAction TReconcileErrorForm::selectedAction() const
{
    return static_cast<ReconcileAction>(actions_->checkedId());
}

void TReconcileErrorForm::selectAction(ReconcileAction action)
{
    // An action that was not offered has no button and is ignored.
    if (QAbstractButton* b = actions_->button(int(action))) {
        b->setChecked(true);
        DisplayFieldValues();
    }
}

QList<ReconcileAction> TReconcileErrorForm::offeredActions() const
{
    QList<ReconcileAction> out;
    for (QAbstractButton* b : actions_->buttons())
        out << static_cast<ReconcileAction>(actions_->id(b));
    return out;
}

void TReconcileErrorForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The frame is recentred on the primary screen's available area each time the form is shown.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The grid is first filled here, because DisplayFieldValues does nothing while the form is
    // hidden.
    DisplayFieldValues();
}

void TReconcileErrorForm::DisplayFieldValues()
{
    if (!isVisible())
        return;
    filling_ = true;
    const ReconcileAction action = selectedAction();
    const int columns = UpdateData->columnCount();
    // Clearing to zero rows drops every item. The single placeholder row is then overwritten by
    // the first entry that passes the filters, or stays as "<Sem Registros>" when none does.
    UpdateData->setRowCount(0);
    UpdateData->setRowCount(1);
    const auto setCell = [&](int row, int col, const QString& text, int entry = -1) {
        auto* item = new QTableWidgetItem(text);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (col == newCol_)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        // The entry index is stored on the cell so an edit maps back to its field even when the
        // filters hide rows before it.
        if (entry >= 0)
            item->setData(Qt::UserRole, entry);
        if (col == 0)
            item->setBackground(palette().color(QPalette::Button));
        UpdateData->setItem(row, col, item);
    };
    setCell(0, 0, tr("<Sem Registros>"));
    for (int c = 1; c < columns; ++c)
        setCell(0, c, QString());

    int row = -1;
    for (int i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (ConflictsOnly->isChecked() && e.curText == kUnchanged)
            continue;
        if (ChangedOnly->isChecked() && e.newText == kUnchanged)
            continue;
        ++row;
        if (row > 0)
            UpdateData->setRowCount(row + 1);
        setCell(row, 0, e.field.displayName.isEmpty() ? e.field.name : e.field.displayName);
        if (newCol_ >= 0) {
            QString text;
            // Correct shows the user's edit if there is one, Cancel and Refresh show the unchanged
            // marker, and Skip and Merge show the new value.
            switch (action) {
            case ReconcileAction::Correct: text = e.edited ? e.editText : e.newText; break;
            case ReconcileAction::Cancel:
            case ReconcileAction::Refresh: text = kUnchanged; break;
            default: text = e.newText; break;
            }
            setCell(row, newCol_, text, i);
        }
        if (curCol_ >= 0)
            setCell(row, curCol_, e.curText);
        if (oldCol_ >= 0) {
            // Merge and Refresh show the current value in the original column wherever there is
            // one.
            const bool takeCurrent =
                (action == ReconcileAction::Merge || action == ReconcileAction::Refresh)
                && e.curText != kUnchanged;
            setCell(row, oldCol_, takeCurrent ? e.curText : e.oldText);
        }
    }
    // Fit the columns: the others share the width left by the first.
    if (columns > 1) {
        // For example, a 509-pixel viewport with a 119-pixel first column leaves 390, so three
        // other columns each get 390 / 3 - 1 = 129.
        const int free = UpdateData->viewport()->width() - UpdateData->columnWidth(0);
        for (int c = 1; c < columns; ++c)
            UpdateData->setColumnWidth(c, free / (columns - 1) - 1);
    }
    filling_ = false;
    // Column 1 is chosen, or 0 when it is the only column. The handler is then called directly so
    // the edit triggers always follow the newly selected action.
    UpdateData->setCurrentCell(0, std::min(1, columns - 1));
    UpdateDataSelectCell(UpdateData->currentColumn(), UpdateData->currentRow());
}

void TReconcileErrorForm::UpdateDataSelectCell(int Column, int Row)
{
    Q_UNUSED(Row);
    // Cells are editable only in the new-value column and only while Correct is selected.
    const bool editable = Column == newCol_ && newCol_ >= 0
                          && selectedAction() == ReconcileAction::Correct;
    UpdateData->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers
                                         : QAbstractItemView::NoEditTriggers);
}

void TReconcileErrorForm::UpdateDataSetEditText(int Column, int Row, const QString& Value)
{
    if (Column != newCol_)
        return;
    QTableWidgetItem* item = UpdateData->item(Row, Column);
    // The placeholder row carries no entry index and is skipped.
    if (!item || !item->data(Qt::UserRole).isValid())
        return;
    Entry& e = entries_[item->data(Qt::UserRole).toInt()];
    e.editText = Value;
    e.edited = true;
}

void TReconcileErrorForm::applyEditedValues()
{
    // A request built without a dataset has no setter, so nothing is written back.
    if (!request_.setNewValue)
        return;
    // Entry i matches field i, because the entries were built in the order of request_.fields,
    // which follows the dataset's FieldAt order.
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].edited)
            request_.setNewValue(i, entries_[i].editText);
}

ReconcileAction ResolveUpdateError(ReconcileRequest request)
{
    TReconcileErrorForm dialog(std::move(request), QApplication::activeWindow());
    // Any result other than Accepted, including the Cancel button or closing the window, gives
    // Abort.
    if (ShowModal(dialog) != QDialog::Accepted)
        return ReconcileAction::Abort;
    const ReconcileAction action = dialog.selectedAction();
    if (action == ReconcileAction::Correct)
        dialog.applyEditedValues();
    return action;
}

ReconcileRequest reconcileRequest(db::ClientDataSet* DataSet, UpdateKind UpdateKind,
                                  const db::UpdateError& Error)
{
    ReconcileRequest r;
    r.dataSetName = DataSet ? DataSet->objectName() : QString();
    r.kind = UpdateKind;
    r.errorMessage = Error.text();
    r.errorContext = Error.context();
    if (!DataSet)
        return r;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        const db::Field& f = DataSet->FieldAt(i);
        ReconcileField rf;
        rf.name = f.FieldName();
        rf.displayName = f.DisplayLabel();
        // Only Binary and Plain are produced here; blob fields show as "(Binary)".
        rf.kind = f.IsBlob() ? ReconcileField::Binary : ReconcileField::Plain;
        rf.newValue = f.NewValue();
        rf.oldValue = f.OldValue();
        rf.curValue = f.CurValue();
        r.fields.append(rf);
    }
    // The setter does nothing if the dataset has been destroyed before it runs.
    QPointer<db::ClientDataSet> ds(DataSet);
    r.setNewValue = [ds](int index, const QString& text) {
        if (!ds)
            return;
        db::Field& f = ds->FieldAt(index);
        QVariant v = text;
        // Numeric fields are parsed with the current locale, so "1,5" under a comma locale becomes
        // 1.5. When parsing fails, the text is handed to coerce unchanged.
        if (f.isNumeric()) {
            bool ok = false;
            const double d = QLocale().toDouble(text, &ok);
            if (ok)
                v = d;
        }
        f.setNewValue(f.coerce(v));
    };
    return r;
}

ReconcileAction ResolveUpdateError(db::ClientDataSet* DataSet, UpdateKind UpdateKind,
                                   const db::UpdateError& Error)
{
    return ResolveUpdateError(reconcileRequest(DataSet, UpdateKind, Error));
}

} // namespace velta
