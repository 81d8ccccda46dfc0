#pragma once
// A data grid whose rows stand under headings, one level per grouping field (for example the
// group, then the folder inside it), as a tree: a heading row per distinct value, the data
// rows below their last heading. The grid's current data row is the dataset's current row,
// both ways; headings are only ever current in the grid. The mouse (the expand sign, a
// double-click on a heading) and the keys (Right and "+" expand, Left and "-" collapse, "*"
// expands a heading and everything under it) open and close headings; a double-click on a
// data row is reported through isHeading() being false for its index.
#include "framework/data/DBGrid.h"
#include "framework/data/DataSetModel.h"

#include <QAbstractItemModel>
#include <QSet>
#include <QTreeView>
#include <memory>
#include <vector>

namespace velta::data {

// The tree of headings and data rows over a flat data-set model. Data rows keep the order the
// dataset gives them; headings appear in the order of their first row. Heading text is the
// grouping field's display label, ": ", and the value's display text.
class GroupedDataSetModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit GroupedDataSetModel(DataSetModel* source, QObject* parent = nullptr);
    ~GroupedDataSetModel() override;

    DataSetModel* sourceModel() const { return source_; }
    // Grouping fields, outermost first (names compare without case; absent fields are left out).
    void setGroupFields(const QStringList& fields);
    const QStringList& groupFields() const { return groupFields_; }

    bool isHeading(const QModelIndex& index) const;
    // Nesting level of a heading (0 outermost); -1 for a data row.
    int headingLevel(const QModelIndex& index) const;
    // A path that names a heading across rebuilds (its values from the outermost down).
    QString headingPath(const QModelIndex& index) const;
    // The dataset row (0-based among the visible ones) of a data row; -1 for a heading.
    int recordOf(const QModelIndex& index) const;
    // The first column of the data row of a dataset row (invalid when it is not in the tree).
    QModelIndex indexOfRecord(int record) const;
    // Every heading, depth first.
    QModelIndexList headings() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node;
    void rebuild();
    void onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    QStringList keysOf(int record) const;
    int sourceRowOf(int record) const;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node, int column = 0) const;

    DataSetModel* source_;
    QStringList groupFields_;
    std::unique_ptr<Node> root_;
    std::vector<Node*> leaves_; // by dataset row
};

class DBGroupedGrid : public QTreeView {
    Q_OBJECT
public:
    explicit DBGroupedGrid(QWidget* parent = nullptr);

    db::DataSource* DataSource() const { return flat_->DataSource(); }
    void setDataSource(db::DataSource* source);
    GroupedDataSetModel* groupedModel() const { return model_; }
    DataSetModel* flatModel() const { return flat_; }

    // The columns shown, in order, with their widths; the grouping fields need not be among
    // them. Grid columns are never edited here.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }
    void setGroupFields(const QStringList& fields) { model_->setGroupFields(fields); }
    // Headings stay as the user left them when the rows are read again; headings not seen
    // before start expanded.
    bool isHeading(const QModelIndex& index) const { return model_->isHeading(index); }
    void setGridStyle(const DataGridStyle& style);

private:
    void afterReset();
    void followDataSet();
    void onCurrentChanged(const QModelIndex& current);
    void rememberExpansion();

    DataSetModel* flat_;
    GroupedDataSetModel* model_;
    QList<GridColumn> columns_;
    QSet<QString> collapsed_;
    bool following_ = false;
};

} // namespace velta::data
