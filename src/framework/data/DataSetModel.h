#pragma once
// An item model over a data source for grid views: one row per visible row of the dataset,
// one column per visible field, headed by the field's display label.
#include "db/DataSource.h"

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

// Builds the grid styling from any style sheet with members Content, ContentEven,
// ContentOdd, Selection, Inactive and Header, each holding background, textColor and font
// (the session's shared style sheet `Default` has that shape).
template <class Sheet>
DataGridStyle gridStyleFrom(const Sheet& sheet)
{
    auto cell = [](const auto& s) {
        return GridCellStyle{s.background, s.textColor, std::optional<QFont>(s.font)};
    };
    return DataGridStyle{cell(sheet.Content),   cell(sheet.ContentEven), cell(sheet.ContentOdd),
                         cell(sheet.Selection), cell(sheet.Inactive),    cell(sheet.Header)};
}

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(db::DataSource* source = nullptr, QObject* parent = nullptr);

    db::DataSource* DataSource() const { return source_; }
    void setDataSource(db::DataSource* source);
    // Dataset field index of a model column (-1 when out of range), and back.
    int fieldIndexOf(int column) const;
    int columnOf(const QString& fieldName) const;

    void setGridStyle(const DataGridStyle& style);
    const DataGridStyle& gridStyle() const { return style_; }
    // Applies the selection, inactive-selection and header styles to a view showing this
    // model (palette and header font); the content styles come through the model's roles.
    void applyTo(QAbstractItemView* view) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void rebuild();
    QPointer<db::DataSource> source_;
    QList<QMetaObject::Connection> links_;
    std::vector<int> columns_; // field indexes of visible fields
    int rows_ = 0;
    DataGridStyle style_;
};

} // namespace velta::data
