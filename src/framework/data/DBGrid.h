#pragma once
// A data grid: a table view over a data source whose current row is the dataset's current
// row, both ways. Leaving a row that is being edited or inserted posts it first (a row that
// cannot be posted keeps the grid on it). Columns are chosen by field, with their widths;
// editable grids write typed values into the fields, Tab moves from cell to cell and a new
// row starts in its first cell.
#include "framework/data/DataSetModel.h"

#include <QTableView>

namespace velta::data {

struct GridColumn {
    QString field;
    int width = 64;
    bool readOnly = false;
    // Content style of this column in place of the grid's (e.g. marking read-only columns).
    std::optional<GridCellStyle> style;
};

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);

    db::DataSource* DataSource() const { return model_->DataSource(); }
    void setDataSource(db::DataSource* source);
    DataSetModel* gridModel() const { return model_; }

    // The columns shown, in order; fields not listed are not shown.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }
    // Whether cells may be edited (columns marked read only never are). Off by default.
    void setEditable(bool editable);
    bool editable() const { return !model_->readOnly(); }
    // The grid's styles (the session's style sheet `Default`, through gridStyleFrom).
    void setGridStyle(const DataGridStyle& style);

protected:
    // Esc, while the current row has unposted changes and no cell is being edited, drops them.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyColumns();
    void followDataSet();
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);

    DataSetModel* model_;
    QList<GridColumn> columns_;
    bool following_ = false;
};

} // namespace velta::data
