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
    if (QFontDatabase::hasFamily(font.family()))
        return font;
    QFont fallback = font;
    const QString used = QFontInfo(font).family();
    if (QFontDatabase::hasFamily(used))
        fallback.setFamily(used);
    else if (!QFontDatabase::families().isEmpty())
        fallback.setFamily(QFontDatabase::families().constFirst());
    return fallback;
}

GridCellStyle cellStyle(const GridStyle& s)
{
    return GridCellStyle{s.background, s.textColor, std::optional<QFont>(installedFont(s.font))};
}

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
        if (!css.isEmpty())
            header->setStyleSheet(QStringLiteral("QHeaderView::section { %1 border: 1px solid "
                                                 "#a0a0a0; padding: 2px; }")
                                      .arg(css));
    }
    view->setProperty(kStyled, true);
}

} // namespace

DataGridStyle gridStyleFrom(const GridStyleSheet& sheet)
{
    return DataGridStyle{cellStyle(sheet.Content),   cellStyle(sheet.ContentEven),
                         cellStyle(sheet.ContentOdd), cellStyle(sheet.Selection),
                         cellStyle(sheet.Inactive),   cellStyle(sheet.Header)};
}

void applyGridStyle(QAbstractItemView* view, const DataGridStyle& style)
{
    if (auto* model = qobject_cast<DataSetModel*>(view->model()))
        model->setGridStyle(style);
    applyViewStyle(view, style);
}

void applyGridStyleToChildren(QWidget* screen, const GridStyleSheet& sheet)
{
    std::optional<DataGridStyle> style;
    for (QAbstractItemView* view : screen->findChildren<QAbstractItemView*>()) {
        if (view->property(kStyled).toBool() || !qobject_cast<DataSetModel*>(view->model()))
            continue;
        if (!style)
            style = gridStyleFrom(sheet);
        applyGridStyle(view, *style);
    }
}

DataSetModel::DataSetModel(db::DataSource* source, QObject* parent)
    : QAbstractTableModel(parent)
{
    setDataSource(source);
}

void DataSetModel::setDataSource(db::DataSource* source)
{
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    source_ = source;
    if (source) {
        links_ << connect(source, &db::DataSource::dataSetChanged, this, &DataSetModel::rebuild);
        links_ << connect(source, &db::DataSource::dataSetReplaced, this, &DataSetModel::rebuild);
        links_ << connect(source, &db::DataSource::stateChanged, this, [this] {
            const db::DataSetState s = source_->State();
            const bool inserting = s == db::DataSetState::Insert;
            if (s == db::DataSetState::Inactive ? rows_ != 0 || !columns_.empty()
                                                : inserting != (insertRow_ >= 0))
                rebuild();
        });
        links_ << connect(source, &db::DataSource::rowsFetched, this, [this](int first, int last) {
            if (first != rows_) {
                rebuild();
                return;
            }
            beginInsertRows({}, first, last);
            rows_ = last + 1;
            endInsertRows();
        });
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
            for (const QString& name : columnFields_)
                if (const db::Field* f = ds->FindField(name))
                    columns_.push_back(f->Index());
        }
        rows_ = ds->RecordCount();
        if (source_->State() == db::DataSetState::Insert) {
            insertRow_ = ds->RecNo() - 1;
            if (insertRow_ < 0 || insertRow_ > rows_)
                insertRow_ = rows_;
            ++rows_;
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
    readOnlyColumns_.removeAll(field.toUpper());
    if (readOnly)
        readOnlyColumns_ << field.toUpper();
}

void DataSetModel::setColumnStyle(const QString& field, const GridCellStyle& style)
{
    for (auto& [name, s] : columnStyles_)
        if (name.compare(field, Qt::CaseInsensitive) == 0) {
            s = style;
            return;
        }
    columnStyles_.append({field, style});
}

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

int DataSetModel::currentRow() const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || rows_ == 0)
        return -1;
    if (insertRow_ >= 0)
        return insertRow_;
    return ds->RecNo() - 1;
}

QVariant DataSetModel::cellValue(int row, int fieldIndex) const
{
    db::ClientDataSet* ds = source_->DataSet();
    if (insertRow_ >= 0) {
        if (row == insertRow_)
            return ds->State() == db::DataSetState::Insert ? ds->FieldAt(fieldIndex).Value()
                                                            : QVariant();
        if (row > insertRow_)
            --row;
    }
    return ds->valueAt(row, fieldIndex);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (readOnly_ || !ds || !index.isValid() || index.column() >= int(columns_.size()))
        return f;
    const db::Field& field = ds->FieldAt(columns_[size_t(index.column())]);
    if (field.ReadOnly() || field.IsBlob() || readOnlyColumns_.contains(field.FieldName().toUpper()))
        return f;
    return f | Qt::ItemIsEditable;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    db::ClientDataSet* ds = source_->DataSet();
    const int fieldIndex = columns_[size_t(index.column())];
    return guarded([&] {
        if (index.row() != currentRow()) {
            // A cell of another row: leave the current one (posting it) and go there.
            const int target = insertRow_ >= 0 && index.row() > insertRow_ ? index.row() - 1
                                                                           : index.row();
            ds->setRecNo(target + 1);
        }
        db::Field& field = ds->FieldAt(fieldIndex);
        const QVariant old = field.Value();
        const bool unchanged = (old.isNull() && value.toString().isEmpty())
                               || (!old.isNull() && old == value);
        if (unchanged)
            return;
        if (ds->State() == db::DataSetState::Browse && !source_->Edit())
            return;
        field.setValue(value.typeId() == QMetaType::QString && value.toString().isEmpty()
                           ? QVariant()
                           : value);
    });
}

int DataSetModel::fieldIndexOf(int column) const
{
    return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)] : -1;
}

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

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || !index.isValid() || index.row() >= rows_ || index.column() >= int(columns_.size()))
        return {};
    const int fieldIndex = columns_[size_t(index.column())];
    const db::Field& f = ds->FieldAt(fieldIndex);
    const GridCellStyle* own = columnStyle(fieldIndex);
    const GridCellStyle& zebra = own ? *own
                                     : index.row() % 2 == 0 ? style_.ContentEven : style_.ContentOdd;
    switch (role) {
    case Qt::DisplayRole: return valueText(f, cellValue(index.row(), fieldIndex));
    case Qt::EditRole: return cellValue(index.row(), fieldIndex);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(f.isNumeric() ? Qt::AlignRight | Qt::AlignVCenter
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

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (orientation != Qt::Horizontal || !ds || section < 0 || section >= int(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const db::Field& f = ds->FieldAt(columns_[size_t(section)]);
    switch (role) {
    case Qt::DisplayRole: return f.DisplayLabel();
    case Qt::BackgroundRole:
        return style_.Header.background.isValid() ? QVariant(style_.Header.background) : QVariant();
    case Qt::ForegroundRole:
        return style_.Header.textColor.isValid() ? QVariant(style_.Header.textColor) : QVariant();
    case Qt::FontRole: return style_.Header.font ? QVariant(*style_.Header.font) : QVariant();
    default: return QAbstractTableModel::headerData(section, orientation, role);
    }
}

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
