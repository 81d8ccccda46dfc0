/*
 * Ties a table view to a dataset through a DataSetModel, both ways: the dataset's current record
 * moves the view's current cell through followDataSet, and a row the user moves to sets the
 * dataset's record number through onCurrentRowChanged. A delegate gives pick-list and lookup
 * columns combo-box editors. Rows the grid inserts itself are recorded in startedRow_, so leaving
 * them unchanged cancels them. The shared g_userMove flag, set around key presses, mouse presses
 * and Tab moves, tells the user's moves into the new-row line from the view's own moves, while
 * following_ and resetting_ keep the grid's own moves from being sent back to the dataset. Dataset
 * calls run inside guarded, and a false result sends the view back to the dataset's row.
 */
#include "framework/data/DBGrid.h"

#include "framework/DialogService.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace velta::data {

namespace {

// The grid column shown in a model column (nullptr when none).
const GridColumn* gridColumnAt(const DBGrid& grid, int column)
{
    // This is a linear search in which the first column whose field maps to the model column wins;
    // fields that are not shown map to -1 and never match a valid column.
    for (const GridColumn& c : grid.columns())
        if (grid.columnOf(c.field) == column)
            return &c;
    return nullptr;
}

// Two nulls match and one null never matches; when both sides convert to numbers they compare as
// numbers, so 5 and "5.0" match, and otherwise they compare as text.
bool sameKey(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    return okA && okB ? da == db : a.toString() == b.toString();
}

// Editors of the drop-down columns; every other cell gets the usual editor.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        const GridColumn* column = gridColumnAt(*grid_, index.column());
        // Columns not found, and Text or CheckBox columns, get the default editor.
        if (!column || (column->kind != GridColumnKind::PickList && column->kind != GridColumnKind::Lookup))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("GridDropDown"));
        combo->setFrame(false);
        if (column->kind == GridColumnKind::PickList) {
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems(column->items);
        } else {
            // The first choice is empty and has an invalid QVariant as its data, so choosing it
            // clears the field.
            combo->addItem(QString(), QVariant());
            db::ClientDataSet* list = column->lookupSource ? column->lookupSource->DataSet() : nullptr;
            // Items are added only when the list dataset is open and both fields exist; otherwise
            // the drop-down holds only the empty choice. Each row r adds its description as the
            // text and its key as the item data.
            if (list && list->Active()) {
                const db::Field* key = list->FindField(column->lookupKey);
                const db::Field* text = list->FindField(column->lookupField);
                if (key && text)
                    for (int r = 0; r < list->RecordCount(); ++r)
                        combo->addItem(list->valueAt(r, text->Index()).toString(),
                                       list->valueAt(r, key->Index()));
            }
        }
        // A choice made in the list reaches the row at once.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // commitData is not const, hence the cast; the editor stays open while the model gets
            // the value at once.
            const_cast<GridDelegate*>(this)->commitData(combo);
        });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo)
            return QStyledItemDelegate::setEditorData(editor, index);
        const QVariant value = index.data(Qt::EditRole);
        if (combo->isEditable()) {
            // When the text is not in the list, findText gives -1, so no item is selected, and
            // setEditText still shows the stored text.
            combo->setCurrentIndex(combo->findText(value.toString())); // -1: a text of its own
            combo->setEditText(value.toString());
            combo->lineEdit()->selectAll(); // typing replaces the text, as in a text cell
            return;
        }
        // A non-editable combo is a lookup, so the stored key is matched against the item data. A
        // key that is missing from the list selects the empty choice at 0.
        for (int i = 0; i < combo->count(); ++i)
            if (sameKey(combo->itemData(i), value)) {
                combo->setCurrentIndex(i);
                return;
            }
        combo->setCurrentIndex(0);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo)
            return QStyledItemDelegate::setModelData(editor, model, index);
        // Pick lists write the text as typed; lookups write the chosen item's key, which is an
        // invalid QVariant for the empty choice.
        if (combo->isEditable())
            model->setData(index, combo->currentText(), Qt::EditRole);
        else
            model->setData(index, combo->currentData(), Qt::EditRole);
    }

private:
    DBGrid* grid_;
};

// Set while the user's own key or mouse press moves the grid.
struct Flag {
    bool& flag;
    bool old;
    // Sets the flag for the scope and then restores its earlier value rather than false, so nested
    // uses keep the outer setting.
    explicit Flag(bool& f) : flag(f), old(f) { flag = true; }
    ~Flag() { flag = old; }
};
// One flag is shared by every grid; only onCurrentRowChanged reads it.
bool g_userMove = false;

} // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new DataSetModel(nullptr, this))
{
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    setEditable(false);
    // A reset loses spans and the current cell and may move the view on its own, so these moves
    // are ignored until modelReset has put back the widths, the span and the current cell.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        resetting_ = false;
        applyColumns();
        updateLineSpan();
        followDataSet();
    });
    connect(model_, &DataSetModel::valueEdited, this, &DBGrid::valueEdited);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DBGrid::onCurrentRowChanged);
}

void DBGrid::setDataSource(db::DataSource* source)
{
    // Only the old source's connections to this grid are dropped, so repeated calls do not stack
    // handlers.
    if (model_->DataSource())
        disconnect(model_->DataSource(), nullptr, this, nullptr);
    model_->setDataSource(source);
    if (source) {
        // The model hears the source first, so it is up to date when the grid follows.
        connect(source, &db::DataSource::scrolled, this, &DBGrid::followDataSet);
        connect(source, &db::DataSource::stateChanged, this, [this] {
            // Once the dataset leaves Insert (posted or cancelled), the record is forgotten, so an
            // insert started later elsewhere is never compared with it.
            if (DataSource()->State() != db::DataSetState::Insert)
                startedRow_.clear();
            followDataSet();
        });
    }
}

void DBGrid::setColumns(const QList<GridColumn>& columns)
{
    // Each column's settings reach the model before setColumnFields, whose reset then calls
    // applyColumns.
    columns_ = columns;
    QStringList fields;
    for (const GridColumn& c : columns) {
        fields << c.field;
        model_->setColumnReadOnly(c.field, c.readOnly);
        if (c.style)
            model_->setColumnStyle(c.field, *c.style);
        if (!c.caption.isEmpty())
            model_->setColumnCaption(c.field, c.caption);
        if (c.kind == GridColumnKind::CheckBox)
            model_->setColumnCheckBox(c.field, c.checkedValue, c.uncheckedValue, c.checkedText,
                                      c.uncheckedText);
        else if (c.kind == GridColumnKind::Lookup)
            model_->setColumnLookup(c.field, c.lookupSource, c.lookupKey, c.lookupField);
    }
    model_->setColumnFields(fields); // resets the model, which applies the widths
}

void DBGrid::setEditable(bool editable)
{
    model_->setReadOnly(!editable);
    // An editable grid selects single cells and opens editors on typing or a click; a read-only
    // grid selects whole rows.
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed
                                   | QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(editable ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
}

void DBGrid::setGridStyle(const DataGridStyle& style)
{
    model_->setGridStyle(style);
    model_->applyTo(this);
}

void DBGrid::setColumnReadOnly(const QString& field, bool readOnly)
{
    // Fields match case-insensitively and every matching entry is updated; the viewport is
    // repainted because no reset happens.
    for (GridColumn& c : columns_)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            c.readOnly = readOnly;
    model_->setColumnReadOnly(field, readOnly);
    viewport()->update();
}

bool DBGrid::columnReadOnly(const QString& field) const
{
    for (const GridColumn& c : columns_)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return c.readOnly;
    // A field that is not among the columns reports false.
    return false;
}

void DBGrid::setColumnStyle(const QString& field, const std::optional<GridCellStyle>& style)
{
    for (GridColumn& c : columns_)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            c.style = style;
    if (style)
        model_->setColumnStyle(field, *style);
    else
        model_->clearColumnStyle(field);
    viewport()->update();
}

void DBGrid::setNewRowLine(const QString& text)
{
    model_->setNewRowLine(text); // resets the model
}

void DBGrid::applyColumns()
{
    for (const GridColumn& c : columns_) {
        const int column = model_->columnOf(c.field);
        if (column >= 0)
            setColumnWidth(column, c.width);
    }
}

void DBGrid::updateLineSpan()
{
    // The invitation reads across the whole line.
    const bool span = model_->rowCount() > 0 && model_->isNewRowLine(0) && model_->columnCount() > 1;
    // spanned_ records whether a span was set, so clearSpans runs only when one exists.
    if (span)
        setSpan(0, 0, 1, model_->columnCount());
    else if (spanned_)
        clearSpans();
    spanned_ = span;
}

void DBGrid::followDataSet()
{
    const int row = model_->currentRow();
    // Nothing is done when the dataset's row is not in the model or no column is shown.
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0)
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // During an insert, when the view is not yet on the inserted row, the first editable column is
    // chosen: with a read-only column 0 and an editable column 1 it picks 1, and with none
    // editable it picks 0.
    if (model_->insertRow() >= 0 && currentIndex().row() != row) {
        // A new row starts in its first cell that takes typing.
        column = 0;
        for (int c = 0; c < model_->columnCount(); ++c)
            if (model_->flags(model_->index(row, c)) & Qt::ItemIsEditable) {
                column = c;
                break;
            }
    }
    const QModelIndex target = model_->index(row, column);
    if (currentIndex() == target)
        return;
    // following_ makes onCurrentRowChanged ignore this move, which would otherwise set the record
    // number again.
    following_ = true;
    setCurrentIndex(target);
    following_ = false;
}

bool DBGrid::startedRowUntouched() const
{
    db::ClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // The comparison runs only during an insert and only when the record matches the field count;
    // an empty record (an insert started elsewhere) gives false.
    if (!ds || ds->State() != db::DataSetState::Insert || startedRow_.size() != ds->FieldCount())
        return false;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const QVariant now = ds->FieldAt(i).Value();
        const QVariant& then = startedRow_[i];
        // Two nulls count as equal even when their types differ.
        if (!(now.isNull() && then.isNull()) && now != then)
            return false;
    }
    return true;
}

void DBGrid::startInsert(InsertPlace place)
{
    db::ClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active() || !editable())
        return;
    const bool ok = guarded([&] {
        // The model is told where the row goes before Append or Insert notify it.
        model_->expectInsert(place);
        if (place == InsertPlace::End)
            ds->Append();
        else
            ds->Insert();
        // What the dataset's own insert handlers put in: leaving the row with nothing more
        // drops it.
        startedRow_.clear();
        for (int i = 0; i < ds->FieldCount(); ++i)
            startedRow_ << ds->FieldAt(i).Value();
    });
    if (!ok) {
        // On failure the default place is restored and the view goes back to the dataset's row.
        model_->expectInsert(InsertPlace::AtCurrent);
        followDataSet();
    }
}

void DBGrid::startNewRow()
{
    startInsert(model_->hasNewRowLine() ? InsertPlace::Line : InsertPlace::AtCurrent);
}

bool DBGrid::dropUntouchedNewRow()
{
    if (!startedRowUntouched())
        return false;
    DataSource()->DataSet()->Cancel();
    return true;
}

void DBGrid::onCurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    db::ClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (following_ || resetting_ || !current.isValid() || !ds || !ds->Active())
        return;
    if (model_->isNewRowLine(current.row())) {
        // Only the user's own move into the line starts a row there.
        if (g_userMove)
            startInsert(InsertPlace::Line);
        else
            followDataSet();
        return;
    }
    // The view is already on the dataset's row, so the dataset is not moved.
    if (current.row() == model_->currentRow())
        return;
    int record = model_->recordOfRow(current.row());
    if (record < 0)
        return;
    const bool ok = guarded([&] {
        if (startedRowUntouched()) {
            ds->Cancel();
        } else if (ds->State() == db::DataSetState::Insert) {
            // The row being inserted takes its place among the others when it is posted:
            // the rows from there on move one down.
            if (record >= std::max(0, ds->RecNo() - 1))
                ++record;
        }
        ds->setRecNo(record + 1);
    });
    if (!ok)
        followDataSet(); // the row could not be posted: stay on it
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    db::ClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // Esc inside an open cell editor is left to the editor; only outside one does it cancel the
    // row's changes.
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && ds
        && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert)) {
        guarded([ds] { ds->Cancel(); });
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && allowAppend_
        && editable() && ds && ds->Active() && state() != QAbstractItemView::EditingState
        && currentIndex().isValid() && currentIndex().row() == model_->rowCount() - 1) {
        // Down on the last row appends one (nothing while the appended row is still empty).
        if (!startedRowUntouched())
            startInsert(InsertPlace::End);
        event->accept();
        return;
    }
    // The rest of the key handling counts as the user's move, so arrowing into the new-row line
    // starts a row there.
    Flag moving(g_userMove);
    QTableView::keyPressEvent(event);
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Hints other than Tab moves take the default handling.
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // Closing with NoHint stops the base class from moving on its own; the next cell is computed
    // after the close, which may post the row and reset the model.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    const QModelIndex next = moveCursor(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious,
                                        Qt::NoModifier);
    if (!next.isValid())
        return;
    {
        Flag moving(g_userMove);
        setCurrentIndex(next);
    }
    const QModelIndex now = currentIndex();
    // The editor reopens only when the cell reached is editable; a read-only cell is just made
    // current.
    if (now.isValid() && (model()->flags(now) & Qt::ItemIsEditable))
        edit(now);
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    // A click into the new-row line counts as the user's move, so it starts a row there.
    Flag moving(g_userMove);
    QTableView::mousePressEvent(event);
}

} // namespace velta::data
