#include "framework/data/DBGrid.h"

#include "framework/DialogService.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace velta::data {

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new DataSetModel(nullptr, this))
{
    setModel(model_);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    setEditable(false);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        followDataSet();
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DBGrid::onCurrentRowChanged);
}

void DBGrid::setDataSource(db::DataSource* source)
{
    if (model_->DataSource())
        disconnect(model_->DataSource(), nullptr, this, nullptr);
    model_->setDataSource(source);
    if (source) {
        // The model hears the source first, so it is up to date when the grid follows.
        connect(source, &db::DataSource::scrolled, this, &DBGrid::followDataSet);
        connect(source, &db::DataSource::stateChanged, this, &DBGrid::followDataSet);
    }
}

void DBGrid::setColumns(const QList<GridColumn>& columns)
{
    columns_ = columns;
    QStringList fields;
    for (const GridColumn& c : columns) {
        fields << c.field;
        model_->setColumnReadOnly(c.field, c.readOnly);
        if (c.style)
            model_->setColumnStyle(c.field, *c.style);
    }
    model_->setColumnFields(fields); // resets the model, which applies the widths
}

void DBGrid::setEditable(bool editable)
{
    model_->setReadOnly(!editable);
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

void DBGrid::applyColumns()
{
    for (const GridColumn& c : columns_) {
        const int column = model_->columnOf(c.field);
        if (column >= 0)
            setColumnWidth(column, c.width);
    }
}

void DBGrid::followDataSet()
{
    const int row = model_->currentRow();
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0)
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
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
    following_ = true;
    setCurrentIndex(target);
    following_ = false;
}

void DBGrid::onCurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    db::ClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (following_ || !current.isValid() || !ds || !ds->Active()
        || current.row() == model_->currentRow())
        return;
    // Rows below a row being inserted keep their grid positions once it is posted.
    const int target = current.row() + 1;
    if (!guarded([&] { ds->setRecNo(target); }))
        followDataSet(); // the row could not be posted: stay on it
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    db::ClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && ds
        && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert)) {
        guarded([ds] { ds->Cancel(); });
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace velta::data
