#pragma once
// A data grid: a table view over a data source whose current row is the dataset's current
// row, both ways. Leaving a row that is being edited or inserted posts it first (a row that
// cannot be posted keeps the grid on it). Columns are chosen by field, with their widths;
// editable grids write typed values into the fields, Tab moves from cell to cell and a new
// row starts in its first cell.
//
// Columns may be check boxes, drop-downs of fixed texts (typed text accepted) or drop-downs
// of another dataset's rows (the field keeps the chosen row's key, the cell shows its
// description). An editable grid may start with a new-row line: entering it starts a new row
// there; leaving that row, or a row appended below the last one, before anything was put in
// it drops it again.
#include "framework/data/DataSetModel.h"

#include <QTableView>

namespace velta::data {

enum class GridColumnKind {
    Text,     // the field's text, edited in a line edit
    CheckBox, // checkedValue / uncheckedValue, written at once when clicked
    PickList, // a drop-down of `items` that also takes typed text
    Lookup,   // a drop-down of lookupSource's rows: shows lookupField, writes lookupKey
};

struct GridColumn {
    QString field;
    int width = 64;
    bool readOnly = false;
    // Content style of this column in place of the grid's (e.g. marking read-only columns).
    std::optional<GridCellStyle> style = {};
    GridColumnKind kind = GridColumnKind::Text;
    // Header text in place of the field's display label.
    QString caption = {};
    // CheckBox: the values written, and the texts shown beside the box (none when empty).
    QVariant checkedValue = 1;
    QVariant uncheckedValue = 0;
    QString checkedText = {};
    QString uncheckedText = {};
    // PickList: the choices, in order.
    QStringList items = {};
    // Lookup: the list's data source and its key and description fields. The drop-down
    // starts with an empty choice that clears the field.
    db::DataSource* lookupSource = nullptr;
    QString lookupKey = {};
    QString lookupField = {};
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

    // Locks or unlocks one column while the grid is shown.
    void setColumnReadOnly(const QString& field, bool readOnly);
    bool columnReadOnly(const QString& field) const;
    // Gives one column a content style of its own, or (nullopt) the grid's styles again.
    void setColumnStyle(const QString& field, const std::optional<GridCellStyle>& style);
    // The model column of a field (-1 when it is not shown).
    int columnOf(const QString& field) const { return model_->columnOf(field); }

    // A first line inviting the user to add a row ("" removes it).
    void setNewRowLine(const QString& text);
    // Whether Down on the last row appends a new row.
    void setAllowAppend(bool allow) { allowAppend_ = allow; }
    bool allowAppend() const { return allowAppend_; }

    // Starts a new row in the new-row line (as entering the line does).
    void startNewRow();
    // Drops the row the grid started (in the new-row line or appended) while nothing was put
    // in it; true when it did. To call before saving what the grid's dataset holds.
    bool dropUntouchedNewRow();

signals:
    // The user changed a value in a cell of `fieldName` (typed, chosen or clicked).
    void valueEdited(const QString& fieldName);

protected:
    // Esc, while the current row has unposted changes and no cell is being edited, drops them;
    // Down on the last row appends one where that is allowed.
    void keyPressEvent(QKeyEvent* event) override;
    // A click on the new-row line starts a row there.
    void mousePressEvent(QMouseEvent* event) override;
    // Tab from a cell editor: the move may post the row and read the rows again, so the next
    // cell is found after the move.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void applyColumns();
    void followDataSet();
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void updateLineSpan();
    void startInsert(InsertPlace place);
    // True when the row the grid started (line or append) is still as it was inserted.
    bool startedRowUntouched() const;

    DataSetModel* model_;
    QList<GridColumn> columns_;
    bool following_ = false;
    // While the model is being reset (an open editor is hidden, and the view moves its
    // current cell on its own): no move of the view's is the user's.
    bool resetting_ = false;
    bool allowAppend_ = false;
    bool spanned_ = false;
    // The values of the row the grid inserted itself, as the insert left them (empty when the
    // row being inserted, if any, was started elsewhere).
    QVariantList startedRow_;
};

} // namespace velta::data
