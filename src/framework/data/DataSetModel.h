#pragma once
// An item model over a data source for grid views: one row per visible row of the dataset,
// one column per visible field (or per field named in setColumnFields), headed by the field's
// display label. While the dataset inserts, the new row shows at its place. Read only unless
// setReadOnly(false): cells then write into the field of their row (the dataset goes into
// edit state at the first change).
#include "db/DataSource.h"
#include "session/GridStyles.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <optional>

class QAbstractItemView;

namespace velta::data {

// Colours and font of one grid role; an invalid colour (or no font) keeps the view's own.
struct GridCellStyle {
    QColor background;
    QColor textColor;
    std::optional<QFont> font;
};

// The styles a data grid uses per role.
struct DataGridStyle {
    GridCellStyle Content;
    GridCellStyle ContentEven;
    GridCellStyle ContentOdd;
    GridCellStyle Selection;
    GridCellStyle Inactive;
    GridCellStyle Header;
};

// The grid styling of one of the session's style sheets (`Global_Library->Default()`). A font
// whose family is not installed gives way to the system's general font at the same size.
DataGridStyle gridStyleFrom(const GridStyleSheet& sheet);

// Gives a grid view a styling: the model's cell roles when it shows a DataSetModel, and the
// view's selection colours, font and header.
void applyGridStyle(QAbstractItemView* view, const DataGridStyle& style);
// Gives every grid view inside `screen` that shows a DataSetModel and has no styling yet
// the style sheet (a screen's own styling, applied before, stays).
void applyGridStyleToChildren(QWidget* screen, const GridStyleSheet& sheet);

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(db::DataSource* source = nullptr, QObject* parent = nullptr);

    db::DataSource* DataSource() const { return source_; }
    void setDataSource(db::DataSource* source);
    // Dataset field index of a model column (-1 when out of range), and back.
    int fieldIndexOf(int column) const;
    int columnOf(const QString& fieldName) const;

    // The fields shown, in this order (names compare without case; absent fields are left
    // out). Empty: every visible field, in field order.
    void setColumnFields(const QStringList& fields);
    const QStringList& columnFields() const { return columnFields_; }

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // A column that is never edited, whatever readOnly() says.
    void setColumnReadOnly(const QString& field, bool readOnly = true);
    // The content style of one column, used in place of the grid's content styles.
    void setColumnStyle(const QString& field, const GridCellStyle& style);
    // The model row of the dataset's current row (the inserted row while inserting); -1 if
    // none.
    int currentRow() const;
    // The row being inserted, -1 when the dataset is not inserting.
    int insertRow() const { return insertRow_; }

    void setGridStyle(const DataGridStyle& style);
    const DataGridStyle& gridStyle() const { return style_; }
    // Applies the selection, inactive-selection and header styles to a view showing this
    // model (palette and header font); the content styles come through the model's roles.
    void applyTo(QAbstractItemView* view) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void rebuild();
    QVariant cellValue(int row, int fieldIndex) const;
    const GridCellStyle* columnStyle(int fieldIndex) const;
    QPointer<db::DataSource> source_;
    QStringList columnFields_;
    bool readOnly_ = true;
    QStringList readOnlyColumns_; // upper-case field names
    QList<std::pair<QString, GridCellStyle>> columnStyles_;
    int insertRow_ = -1;
    QList<QMetaObject::Connection> links_;
    std::vector<int> columns_; // field indexes of visible fields
    int rows_ = 0;
    DataGridStyle style_;
};

} // namespace velta::data
