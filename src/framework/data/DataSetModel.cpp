/*
 * Presents the client dataset behind a DataSource as a Qt table model, and styles the item views
 * that show it. Columns are the dataset's visible fields, or the names given to setColumnFields in
 * that order. Rows are the records, after lineRows() leading rows, plus one extra row while a
 * record is being inserted. Source signals drive everything: a change of dataset, or the start or
 * end of an insert, resets the model; rows fetched at the end are appended; a field change
 * repaints the current row. Edits move to the record, put it in edit state and set the field.
 * Per-column captions, styles, check boxes, lookups and read-only flags are matched by field name,
 * ignoring case. The free functions turn a GridStyleSheet into a DataGridStyle and apply it to
 * views, marking each view so that applyGridStyleToChildren styles it only once.
 */
#include "framework/data/DataSetModel.h"

#include "framework/DialogService.h"
#include "framework/data/FieldText.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace velta::data {

namespace {

// Marks a view that has had a styling applied.
constexpr char kStyled[] = "veltaGridStyled";

// The font itself when its family is installed; otherwise the same font in the family the
// system substitutes for it (so the grid reports the family it really draws with).
QFont installedFont(const QFont& font)
{
    // A family the font database knows is kept unchanged.
    if (QFontDatabase::hasFamily(font.family()))
        return font;
    QFont fallback = font;
    // QFontInfo reports the family the font actually resolved to. If that family is not installed
    // either, the first installed family is used; if no family is installed, the font keeps its
    // own.
    const QString used = QFontInfo(font).family();
    if (QFontDatabase::hasFamily(used))
        fallback.setFamily(used);
    else if (!QFontDatabase::families().isEmpty())
        fallback.setFamily(QFontDatabase::families().constFirst());
    return fallback;
}

// Colours are copied as they are, and the font is always set, after installedFont resolves it.
GridCellStyle cellStyle(const GridStyle& s)
{
    return GridCellStyle{s.background, s.textColor, std::optional<QFont>(installedFont(s.font))};
}

// Selection colours go to the active highlight and Inactive colours to the inactive one; Content
// sets Base and Text for every colour group. An invalid colour leaves the view's palette entry as
// it was.
void applyViewStyle(QAbstractItemView* view, const DataGridStyle& style)
{
    QPalette pal = view->palette();
    if (style.Selection.background.isValid())
        pal.setColor(QPalette::Active, QPalette::Highlight, style.Selection.background);
    if (style.Selection.textColor.isValid())
        pal.setColor(QPalette::Active, QPalette::HighlightedText, style.Selection.textColor);
    if (style.Inactive.background.isValid())
        pal.setColor(QPalette::Inactive, QPalette::Highlight, style.Inactive.background);
    if (style.Inactive.textColor.isValid())
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, style.Inactive.textColor);
    if (style.Content.background.isValid())
        pal.setColor(QPalette::Base, style.Content.background);
    if (style.Content.textColor.isValid())
        pal.setColor(QPalette::Text, style.Content.textColor);
    view->setPalette(pal);
    if (style.Content.font)
        view->setFont(*style.Content.font);
    // Only a table's horizontal header and a tree's header are styled; other views get no header
    // styling.
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(view))
        header = table->horizontalHeader();
    else if (auto* tree = qobject_cast<QTreeView*>(view))
        header = tree->header();
    if (header) {
        if (style.Header.font)
            header->setFont(*style.Header.font);
        QString css;
        if (style.Header.background.isValid())
            css += QStringLiteral("background-color: %1;").arg(style.Header.background.name());
        if (style.Header.textColor.isValid())
            css += QStringLiteral("color: %1;").arg(style.Header.textColor.name());
        // Header colours are applied through a section style sheet that also sets the border and
        // padding. With no header colour, any existing style sheet on the header is left alone.
        if (!css.isEmpty())
            header->setStyleSheet(QStringLiteral("QHeaderView::section { %1 border: 1px solid "
                                                 "#a0a0a0; padding: 2px; }")
                                      .arg(css));
    }
    // This mark is what applyGridStyleToChildren checks to skip views that are already styled.
    view->setProperty(kStyled, true);
}

} // namespace

// Each of the six sheet areas maps to the DataGridStyle member in the same position.
DataGridStyle gridStyleFrom(const GridStyleSheet& sheet)
{
    return DataGridStyle{cellStyle(sheet.Content),   cellStyle(sheet.ContentEven),
                         cellStyle(sheet.ContentOdd), cellStyle(sheet.Selection),
                         cellStyle(sheet.Inactive),   cellStyle(sheet.Header)};
}

// The model takes the style for its per-cell roles, and the view takes the palette and header. A
// view on some other model still gets the view part.
void applyGridStyle(QAbstractItemView* view, const DataGridStyle& style)
{
    if (auto* model = qobject_cast<DataSetModel*>(view->model()))
        model->setGridStyle(style);
    applyViewStyle(view, style);
}

void applyGridStyleToChildren(QWidget* screen, const GridStyleSheet& sheet)
{
    // The sheet is converted at most once, and only if at least one view needs it.
    std::optional<DataGridStyle> style;
    for (QAbstractItemView* view : screen->findChildren<QAbstractItemView*>()) {
        // Skips views styled before, whether by this function or by a direct applyGridStyle, and
        // views whose model is not a DataSetModel.
        if (view->property(kStyled).toBool() || !qobject_cast<DataSetModel*>(view->model()))
            continue;
        if (!style)
            style = gridStyleFrom(sheet);
        applyGridStyle(view, *style);
    }
}

// The model starts bound to the source, with its rows already built.
DataSetModel::DataSetModel(db::DataSource* source, QObject* parent)
    : QAbstractTableModel(parent)
{
    setDataSource(source);
}

// The old connections are dropped first, so a previous source no longer resets this model.
// inserting_ takes the current state, so an insert already under way is not treated as a new one
// at the next stateChanged.
void DataSetModel::setDataSource(db::DataSource* source)
{
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    source_ = source;
    inserting_ = source && source->State() == db::DataSetState::Insert;
    if (source) {
        links_ << connect(source, &db::DataSource::dataSetChanged, this, &DataSetModel::rebuild);
        links_ << connect(source, &db::DataSource::dataSetReplaced, this, &DataSetModel::rebuild);
        links_ << connect(source, &db::DataSource::stateChanged, this, &DataSetModel::onStateChanged);
        // Rows are appended without a reset only when no insert row exists and the fetched block
        // starts exactly at the model's end. Example: lineRows() 1 and 10 records give rows_ 11; a
        // fetch of records 10..19 gives 10 + 1 == 11, so rows 11..20 are inserted and rows_
        // becomes 21. Anything else rebuilds.
        links_ << connect(source, &db::DataSource::rowsFetched, this, [this](int first, int last) {
            if (insertRow_ >= 0 || first + lineRows() != rows_) {
                rebuild();
                return;
            }
            first += lineRows();
            last += lineRows();
            beginInsertRows({}, first, last);
            rows_ = last + 1;
            endInsertRows();
        });
        // The changed field is ignored, and the whole current row is repainted across all columns.
        links_ << connect(source, &db::DataSource::dataChanged, this, [this](db::Field*) {
            db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
            if (!ds || rows_ == 0)
                return;
            const int row = currentRow();
            if (row >= 0 && row < rows_ && !columns_.empty())
                emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
        });
    }
    rebuild();
}

// An insert starting or ending changes the row count by one, so it forces a rebuild.
void DataSetModel::onStateChanged()
{
    const db::DataSetState s = source_->State();
    const bool inserting = s == db::DataSetState::Insert;
    if (inserting != inserting_) {
        // The place of a new insert is taken once, when it starts.
        inserting_ = inserting;
        insertPlace_ = InsertPlace::AtCurrent;
        if (inserting) {
            // pendingPlace_ is used by one insert only, then goes back to AtCurrent, so later
            // inserts appear at the current record unless a place is set again.
            insertPlace_ = pendingPlace_;
            pendingPlace_ = InsertPlace::AtCurrent;
        }
        rebuild();
        return;
    }
    // Closing the dataset empties the model once. Other changes, such as Browse to Edit, do not
    // reset it.
    if (s == db::DataSetState::Inactive && (rows_ != 0 || !columns_.empty()))
        rebuild();
}

// Every change of shape goes through a full model reset, so views drop their indexes and
// selection.
void DataSetModel::rebuild()
{
    beginResetModel();
    columns_.clear();
    rows_ = 0;
    insertRow_ = -1;
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (ds && source_->State() != db::DataSetState::Inactive) {
        if (columnFields_.isEmpty()) {
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->FieldAt(i).Visible())
                    columns_.push_back(i);
        } else {
            // Names the dataset does not have are skipped, so the column count can be lower than
            // the list.
            for (const QString& name : columnFields_)
                if (const db::Field* f = ds->FindField(name))
                    columns_.push_back(f->Index());
        }
        // lineRows() rows come before the first record.
        rows_ = ds->RecordCount() + lineRows();
        if (source_->State() == db::DataSetState::Insert) {
            // In Line mode, the leading row itself holds the insert and no row is added.
            if (insertPlace_ == InsertPlace::Line && hasNewRowLine()) {
                insertRow_ = 0;
            } else {
                // RecNo is 1-based. Example: lineRows() 1, 5 records, RecNo 3, AtCurrent:
                // insertRow_ = 3 - 1 + 1 = 3 and rows_ becomes 7. Any place outside [lineRows(),
                // rows_] goes to the end.
                insertRow_ = insertPlace_ == InsertPlace::End ? rows_ : ds->RecNo() - 1 + lineRows();
                if (insertRow_ < lineRows() || insertRow_ > rows_)
                    insertRow_ = rows_;
                ++rows_;
            }
        }
    }
    endResetModel();
}

void DataSetModel::setColumnFields(const QStringList& fields)
{
    columnFields_ = fields;
    rebuild();
}

void DataSetModel::setColumnReadOnly(const QString& field, bool readOnly)
{
    // Names are stored upper-cased so that flags() matches them regardless of case. Removing the
    // name first keeps it listed once.
    readOnlyColumns_.removeAll(field.toUpper());
    if (readOnly)
        readOnlyColumns_ << field.toUpper();
}

// An existing entry for the same field, ignoring case, is replaced in place; otherwise the entry
// is appended.
void DataSetModel::setColumnStyle(const QString& field, const GridCellStyle& style)
{
    for (auto& [name, s] : columnStyles_)
        if (name.compare(field, Qt::CaseInsensitive) == 0) {
            s = style;
            return;
        }
    columnStyles_.append({field, style});
}

// Linear search by the field's name. Returns nullptr when there is no dataset or no column style.
const GridCellStyle* DataSetModel::columnStyle(int fieldIndex) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || columnStyles_.isEmpty())
        return nullptr;
    const QString& name = ds->FieldAt(fieldIndex).FieldName();
    for (const auto& [field, style] : columnStyles_)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return &style;
    return nullptr;
}

void DataSetModel::setColumnCaption(const QString& field, const QString& caption)
{
    for (auto& [name, c] : captions_)
        if (name.compare(field, Qt::CaseInsensitive) == 0) {
            c = caption;
            return;
        }
    captions_.append({field, caption});
}

void DataSetModel::clearColumnStyle(const QString& field)
{
    columnStyles_.removeIf([&](const auto& entry) {
        return entry.first.compare(field, Qt::CaseInsensitive) == 0;
    });
}

// Any earlier check-box setting for the field is replaced. The checked and unchecked values are
// what setData writes, and the two texts are what data() shows.
void DataSetModel::setColumnCheckBox(const QString& field, const QVariant& checked,
                                     const QVariant& unchecked, const QString& checkedText,
                                     const QString& uncheckedText)
{
    checkBoxes_.removeIf([&](const CheckBox& c) { return c.field.compare(field, Qt::CaseInsensitive) == 0; });
    checkBoxes_.append({field, checked, unchecked, checkedText, uncheckedText});
}

const DataSetModel::CheckBox* DataSetModel::checkBoxOf(int fieldIndex) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || checkBoxes_.isEmpty())
        return nullptr;
    const QString& name = ds->FieldAt(fieldIndex).FieldName();
    for (const CheckBox& c : checkBoxes_)
        if (c.field.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool DataSetModel::isCheckBoxColumn(int column) const
{
    const int f = fieldIndexOf(column);
    return f >= 0 && checkBoxOf(f);
}

// After the entry is replaced, every list connection is rebuilt from scratch. Each lookup entry
// with a list gets one pair, and lists of removed entries stop triggering repaints.
void DataSetModel::setColumnLookup(const QString& field, db::DataSource* list,
                                   const QString& keyField, const QString& listField)
{
    lookups_.removeIf([&](const auto& l) { return l.first.compare(field, Qt::CaseInsensitive) == 0; });
    lookups_.append({field, Lookup{list, keyField, listField}});
    for (const auto& c : lookupLinks_)
        disconnect(c);
    lookupLinks_.clear();
    // The descriptions change when a list is read again.
    for (const auto& [name, lookup] : lookups_) {
        if (!lookup.list)
            continue;
        // A reread or a state change of a list repaints every cell, because any shown description
        // may now differ.
        const auto repaint = [this] {
            if (rows_ > 0 && !columns_.empty())
                emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
        };
        lookupLinks_ << connect(lookup.list, &db::DataSource::dataSetChanged, this, repaint);
        lookupLinks_ << connect(lookup.list, &db::DataSource::stateChanged, this, repaint);
    }
}

const DataSetModel::Lookup* DataSetModel::lookupOfField(int fieldIndex) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || lookups_.isEmpty())
        return nullptr;
    const QString& name = ds->FieldAt(fieldIndex).FieldName();
    for (const auto& [field, lookup] : lookups_)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return &lookup;
    return nullptr;
}

const DataSetModel::Lookup* DataSetModel::lookupOf(int column) const
{
    const int f = fieldIndexOf(column);
    return f >= 0 ? lookupOfField(f) : nullptr;
}

void DataSetModel::setNewRowLine(const QString& text)
{
    newRowText_ = text;
    rebuild();
}

// Row 0 is the new-row line only while it is not itself holding the insert, and only when the
// model has rows.
bool DataSetModel::isNewRowLine(int row) const
{
    return hasNewRowLine() && row == 0 && insertRow_ != 0 && rows_ > 0;
}

// Maps a view row to a 0-based record, or -1 for the insert row, the new-row line or a row out of
// range. Example: lineRows() 1, insertRow_ 3: row 2 gives record 1, and row 4 gives 4 - 1 - 1 = 2.
int DataSetModel::recordOfRow(int row) const
{
    if (row < 0 || row >= rows_ || row == insertRow_ || isNewRowLine(row))
        return -1;
    int record = row - lineRows();
    if (insertRow_ >= lineRows() && row > insertRow_)
        --record;
    return record;
}

// This is the inverse of recordOfRow, with no range check. Example: record 2, lineRows() 1,
// insertRow_ 3: row 3 is at or past the insert row, so it becomes 4.
int DataSetModel::rowOfRecord(int record) const
{
    int row = record + lineRows();
    if (insertRow_ >= lineRows() && row >= insertRow_)
        ++row;
    return row;
}

// During an insert the current row is the insert row. Otherwise it is the row of RecNo, or -1 when
// there are no records.
int DataSetModel::currentRow() const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || rows_ == 0)
        return -1;
    if (insertRow_ >= 0)
        return insertRow_;
    if (ds->RecordCount() == 0)
        return -1;
    return rowOfRecord(ds->RecNo() - 1);
}

// The insert row reads the field buffer, and only while the dataset is in Insert. Other rows read
// stored values with valueAt, without moving the cursor. The caller must have a source with a
// dataset.
QVariant DataSetModel::cellValue(int row, int fieldIndex) const
{
    db::ClientDataSet* ds = source_->DataSet();
    if (row == insertRow_)
        return ds->State() == db::DataSetState::Insert ? ds->FieldAt(fieldIndex).Value() : QVariant();
    const int record = recordOfRow(row);
    return record < 0 ? QVariant() : ds->valueAt(record, fieldIndex);
}

// A cell is editable only when the model, the field and the column are not read-only, the field is
// not a blob, and the row is not the new-row line.
Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (readOnly_ || !ds || !index.isValid() || index.column() >= int(columns_.size())
        || isNewRowLine(index.row()))
        return f;
    const int fieldIndex = columns_[size_t(index.column())];
    const db::Field& field = ds->FieldAt(fieldIndex);
    if (field.ReadOnly() || field.IsBlob() || readOnlyColumns_.contains(field.FieldName().toUpper()))
        return f;
    // A check box changes by a click, never through a text editor.
    return f | (checkBoxOf(fieldIndex) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() >= int(columns_.size()))
        return false;
    const int fieldIndex = columns_[size_t(index.column())];
    if (role == Qt::CheckStateRole) {
        const CheckBox* box = checkBoxOf(fieldIndex);
        if (!box || !(flags(index) & Qt::ItemIsUserCheckable))
            return false;
        // The check state arrives as an int, and only Qt::Checked counts as on; anything else
        // writes the unchecked value.
        const bool on = value.toInt() == Qt::Checked;
        return writeValue(index, on ? box->checked : box->unchecked);
    }
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return writeValue(index, value);
}

// The body runs inside guarded(), and its result is returned whether or not a value was written.
// valueEdited is emitted only after an actual assignment.
bool DataSetModel::writeValue(const QModelIndex& index, const QVariant& value)
{
    db::ClientDataSet* ds = source_->DataSet();
    const int fieldIndex = columns_[size_t(index.column())];
    bool written = false;
    // A null old value and empty new text count as the same, as do equal non-null variants.
    const auto same = [&](const QVariant& old) {
        return (old.isNull() && value.toString().isEmpty()) || (!old.isNull() && old == value);
    };
    // An editor closing without a change (also one left open while the dataset moved on)
    // changes nothing and moves nothing.
    if (same(cellValue(index.row(), fieldIndex)))
        return true;
    const bool ok = guarded([&] {
        if (index.row() != currentRow()) {
            // A cell of another row: leave the current one (posting it) and go there.
            const int target = recordOfRow(index.row());
            if (target < 0)
                return;
            ds->setRecNo(target + 1);
            // If the cursor did not land on the target record, nothing is written.
            if (ds->RecNo() != target + 1)
                return;
        }
        db::Field& field = ds->FieldAt(fieldIndex);
        // Checked again after the move, because the field buffer can differ from the value read
        // for the cell before.
        if (same(field.Value()))
            return;
        if (ds->State() == db::DataSetState::Browse && !source_->Edit())
            return;
        // Empty text is stored as null, not as an empty string.
        field.setValue(value.typeId() == QMetaType::QString && value.toString().isEmpty()
                           ? QVariant()
                           : value);
        written = true;
    });
    if (written)
        emit valueEdited(ds->FieldAt(fieldIndex).FieldName());
    return ok;
}

// Columns out of range give -1.
int DataSetModel::fieldIndexOf(int column) const
{
    return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)] : -1;
}

// Returns the model column showing the field, ignoring case, or -1 when it is not shown.
int DataSetModel::columnOf(const QString& fieldName) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds)
        return -1;
    for (size_t c = 0; c < columns_.size(); ++c)
        if (ds->FieldAt(columns_[c]).FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

// Repaints every cell and header section. With no columns, the header range is 0..0.
void DataSetModel::setGridStyle(const DataGridStyle& style)
{
    style_ = style;
    if (rows_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, int(columns_.size()) - 1));
}

void DataSetModel::applyTo(QAbstractItemView* view) const
{
    applyViewStyle(view, style_);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

// The new-row line shows its text only in column 0, centred, in grey italics, on the content
// background.
QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || !index.isValid() || index.row() >= rows_ || index.column() >= int(columns_.size()))
        return {};
    const int fieldIndex = columns_[size_t(index.column())];
    const db::Field& f = ds->FieldAt(fieldIndex);
    if (isNewRowLine(index.row())) {
        switch (role) {
        case Qt::DisplayRole: return index.column() == 0 ? QVariant(newRowText_) : QVariant();
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignCenter);
        case Qt::ForegroundRole: return QColor(Qt::gray);
        case Qt::BackgroundRole:
            return style_.Content.background.isValid() ? QVariant(style_.Content.background)
                                                       : QVariant();
        case Qt::FontRole: {
            QFont font = style_.Content.font ? *style_.Content.font : QFont();
            font.setItalic(true);
            return font;
        }
        default: return {};
        }
    }
    const GridCellStyle* own = columnStyle(fieldIndex);
    // A column's own style beats zebra striping, and parity counts view rows, so the new-row line
    // shifts it. A role that the chosen style leaves unset falls back to Content.
    const GridCellStyle& zebra = own ? *own
                                     : index.row() % 2 == 0 ? style_.ContentEven : style_.ContentOdd;
    const CheckBox* box = checkBoxOf(fieldIndex);
    // Compared as text: a cell holding 1 matches a checked value of "1". A null cell is never
    // checked.
    const auto isChecked = [&] {
        const QVariant v = cellValue(index.row(), fieldIndex);
        return !v.isNull() && v.toString() == box->checked.toString();
    };
    switch (role) {
    case Qt::DisplayRole:
        if (box)
            return isChecked() ? box->checkedText : box->uncheckedText;
        // Shows the list field of the list row whose key field equals the cell. The result is
        // empty when the key is null or the list is missing or closed.
        if (const Lookup* lookup = lookupOfField(fieldIndex)) {
            const QVariant key = cellValue(index.row(), fieldIndex);
            db::ClientDataSet* list = lookup->list ? lookup->list->DataSet() : nullptr;
            if (key.isNull() || !list || !list->Active())
                return QString();
            return list->Lookup(lookup->keyField, key, lookup->listField).toString();
        }
        return valueText(f, cellValue(index.row(), fieldIndex));
    case Qt::CheckStateRole:
        if (!box)
            return {};
        return isChecked() ? Qt::Checked : Qt::Unchecked;
    case Qt::EditRole: return cellValue(index.row(), fieldIndex);
    case Qt::TextAlignmentRole:
        // Numeric fields are right-aligned unless they appear as check boxes or lookup
        // descriptions.
        return QVariant::fromValue(f.isNumeric() && !box && !lookupOfField(fieldIndex)
                                       ? Qt::AlignRight | Qt::AlignVCenter
                                       : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (zebra.background.isValid())
            return zebra.background;
        if (style_.Content.background.isValid())
            return style_.Content.background;
        return {};
    case Qt::ForegroundRole:
        if (zebra.textColor.isValid())
            return zebra.textColor;
        if (style_.Content.textColor.isValid())
            return style_.Content.textColor;
        return {};
    case Qt::FontRole:
        if (zebra.font)
            return *zebra.font;
        if (style_.Content.font)
            return *style_.Content.font;
        return {};
    default: return {};
    }
}

// A caption set by setColumnCaption, matched ignoring case, overrides the field's DisplayLabel.
// Vertical headers and columns out of range use the base class.
QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (orientation != Qt::Horizontal || !ds || section < 0 || section >= int(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const db::Field& f = ds->FieldAt(columns_[size_t(section)]);
    switch (role) {
    case Qt::DisplayRole:
        for (const auto& [field, caption] : captions_)
            if (field.compare(f.FieldName(), Qt::CaseInsensitive) == 0)
                return caption;
        return f.DisplayLabel();
    case Qt::BackgroundRole:
        return style_.Header.background.isValid() ? QVariant(style_.Header.background) : QVariant();
    case Qt::ForegroundRole:
        return style_.Header.textColor.isValid() ? QVariant(style_.Header.textColor) : QVariant();
    case Qt::FontRole: return style_.Header.font ? QVariant(*style_.Header.font) : QVariant();
    default: return QAbstractTableModel::headerData(section, orientation, role);
    }
}

// Views ask for more rows as they scroll, for as long as the open dataset reports rows not yet
// fetched.
bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    return !parent.isValid() && ds && ds->Active() && !ds->allFetched();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    source_->DataSet()->GetNextPacket();
}

} // namespace velta::data
