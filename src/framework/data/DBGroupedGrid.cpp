/*
 * Presents the rows of a flat DataSetModel as a tree: rebuild() places every dataset record under
 * one heading node per distinct value of each grouping field that the dataset has. Model indexes
 * carry raw Node pointers. The nodes are owned through each parent's children, and leaves_ maps a
 * record number to its leaf. Data rows forward every role to the source model, shifted past a row
 * being inserted. Any structural change in the source rebuilds the whole tree as a model reset.
 * DBGroupedGrid shows the tree, keeps heading expansion by value path across resets, and keeps the
 * current grid row and the dataset's current record in step in both directions.
 */
#include "framework/data/DBGroupedGrid.h"

#include "framework/DialogService.h"
#include "framework/data/FieldText.h"

#include <QHash>
#include <functional>
#include <QHeaderView>

namespace velta::data {

namespace {
// Separates the values of a heading path (a character no display text holds).
constexpr QChar kPathSeparator(0x1f);
} // namespace

// A tree node. The root has level -1 and record -1. A heading has level >= 0 and record -1. A data
// row has record >= 0 and level -1, so record < 0 alone marks a heading or the root.
struct GroupedDataSetModel::Node {
    Node* parent = nullptr;
    int row = 0;       // position under the parent
    int level = -1;    // heading level; -1 for the root and for data rows
    int record = -1;   // dataset row of a data row
    QString key;       // the heading's value text
    QString text;      // the heading's caption
    std::vector<std::unique_ptr<Node>> children;
    // Used only while building, to find an existing heading for a value. The pointers are owned by
    // children.
    QHash<QString, Node*> headings; // child headings by value text

    // Sets row to the child's position in children, so createIndex(node->row, …) matches
    // index(row, …). Nodes are only ever appended, which keeps rows consecutive.
    Node* add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
};

GroupedDataSetModel::GroupedDataSetModel(DataSetModel* source, QObject* parent)
    : QAbstractItemModel(parent), source_(source), root_(std::make_unique<Node>())
{
    // Insertions, removals and resets all rebuild the whole tree, because records may move between
    // headings and leaves_ is indexed by record number.
    connect(source_, &QAbstractItemModel::modelReset, this, &GroupedDataSetModel::rebuild);
    connect(source_, &QAbstractItemModel::rowsInserted, this, &GroupedDataSetModel::rebuild);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, &GroupedDataSetModel::rebuild);
    connect(source_, &QAbstractItemModel::dataChanged, this,
            &GroupedDataSetModel::onSourceDataChanged);
    // Columns are the source's own, so header changes pass straight through.
    connect(source_, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    rebuild();
}

GroupedDataSetModel::~GroupedDataSetModel() = default;

void GroupedDataSetModel::setGroupFields(const QStringList& fields)
{
    groupFields_ = fields;
    rebuild();
}

// Returns the display text of each grouping field, outermost first. Grouping fields that the
// dataset lacks are skipped, so the list can be shorter than groupFields_. It is empty without a
// dataset.
QStringList GroupedDataSetModel::keysOf(int record) const
{
    QStringList keys;
    db::DataSource* src = source_->DataSource();
    db::ClientDataSet* ds = src ? src->DataSet() : nullptr;
    if (!ds)
        return keys;
    for (const QString& name : groupFields_)
        if (const db::Field* f = ds->FindField(name))
            keys << valueText(*f, ds->valueAt(record, f->Index()));
    return keys;
}

// While the source shows a row being inserted at insertRow(), records from that row onward sit one
// row lower in it. For example, with inserting = 3, record 3 maps to source row 4 and record 2
// stays at 2. With no insertion (-1), the row is unchanged.
int GroupedDataSetModel::sourceRowOf(int record) const
{
    const int inserting = source_->insertRow();
    return inserting >= 0 && record >= inserting ? record + 1 : record;
}

void GroupedDataSetModel::rebuild()
{
    // The reset must begin before root_ is replaced, because indexes held by views point into the
    // old nodes.
    beginResetModel();
    root_ = std::make_unique<Node>();
    leaves_.clear();
    db::DataSource* src = source_->DataSource();
    db::ClientDataSet* ds = src ? src->DataSet() : nullptr;
    // An inactive dataset leaves only an empty root.
    if (ds && src->State() != db::DataSetState::Inactive) {
        // Built with the same skip rule as keysOf(), so labels[level] is the label for
        // keys[level].
        QStringList labels;
        for (const QString& name : groupFields_)
            if (const db::Field* f = ds->FindField(name))
                labels << f->DisplayLabel();
        const int records = ds->RecordCount();
        leaves_.assign(size_t(records), nullptr);
        for (int r = 0; r < records; ++r) {
            Node* node = root_.get();
            const QStringList keys = keysOf(r);
            for (int level = 0; level < keys.size(); ++level) {
                // operator[] inserts a null entry for a new value, and the reference is then
                // filled. A heading is therefore created at the first record carrying its value,
                // which orders headings by first row.
                Node*& heading = node->headings[keys[level]];
                if (!heading) {
                    auto child = std::make_unique<Node>();
                    child->level = level;
                    child->key = keys[level];
                    // For example, label "Group" and value "A" give the caption "Group: A".
                    child->text = labels[level] + QStringLiteral(": ") + keys[level];
                    heading = node->add(std::move(child));
                }
                node = heading;
            }
            auto leaf = std::make_unique<Node>();
            leaf->record = r;
            // The leaf goes under the deepest heading, or under the root when no grouping field
            // applies. leaves_[r] finds it again without a search.
            leaves_[size_t(r)] = node->add(std::move(leaf));
        }
    }
    endResetModel();
}

void GroupedDataSetModel::onSourceDataChanged(const QModelIndex& topLeft,
                                              const QModelIndex& bottomRight)
{
    const int inserting = source_->insertRow();
    for (int sourceRow = topLeft.row(); sourceRow <= bottomRight.row(); ++sourceRow) {
        if (sourceRow == inserting)
            continue; // the row being inserted is not in the tree until it is posted
        // This reverses sourceRowOf(). With inserting = 2, source row 5 is record 4, and the
        // inserting row itself was skipped above.
        const int record = inserting >= 0 && sourceRow > inserting ? sourceRow - 1 : sourceRow;
        if (record < 0 || record >= int(leaves_.size()))
            continue;
        Node* leaf = leaves_[size_t(record)];
        QStringList path;
        for (Node* n = leaf->parent; n && n->level >= 0; n = n->parent)
            path.prepend(n->key);
        // The leaf's current heading path is compared with the record's fresh values. A difference
        // means the record belongs elsewhere. rebuild() resets everything, including the remaining
        // rows in the range, so the loop stops there.
        if (path != keysOf(record)) {
            rebuild(); // the row now belongs under other headings
            return;
        }
        emit dataChanged(indexOf(leaf, topLeft.column()), indexOf(leaf, bottomRight.column()));
    }
}

GroupedDataSetModel::Node* GroupedDataSetModel::nodeOf(const QModelIndex& index) const
{
    // An invalid index stands for the root.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex GroupedDataSetModel::indexOf(const Node* node, int column) const
{
    // Both the root and a null node map to an invalid index, which makes top-level rows report no
    // parent.
    if (!node || node == root_.get())
        return {};
    return createIndex(node->row, column, const_cast<Node*>(node));
}

bool GroupedDataSetModel::isHeading(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index)->record < 0;
}

int GroupedDataSetModel::headingLevel(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->level : -1;
}

QString GroupedDataSetModel::headingPath(const QModelIndex& index) const
{
    QStringList path;
    // Walks up to the root, which has level -1. A data row also has level -1, so its path is
    // empty. For example, headings "A" then "X" give "A", the separator, then "X".
    for (Node* n = nodeOf(index); n && n->level >= 0; n = n->parent)
        path.prepend(n->key);
    return path.join(kPathSeparator);
}

int GroupedDataSetModel::recordOf(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->record : -1;
}

QModelIndex GroupedDataSetModel::indexOfRecord(int record) const
{
    if (record < 0 || record >= int(leaves_.size()))
        return {};
    return indexOf(leaves_[size_t(record)]);
}

QModelIndexList GroupedDataSetModel::headings() const
{
    QModelIndexList all;
    // A std::function lets the lambda call itself. It descends only into headings, which yields
    // them in pre-order.
    const std::function<void(const Node*)> walk = [&](const Node* node) {
        for (const auto& child : node->children)
            if (child->record < 0) {
                all << indexOf(child.get());
                walk(child.get());
            }
    };
    walk(root_.get());
    return all;
}

QModelIndex GroupedDataSetModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = nodeOf(parent);
    // Any parent column gives the same children, because nodeOf() ignores the column.
    if (row < 0 || row >= int(p->children.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex GroupedDataSetModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int GroupedDataSetModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as Qt's tree views expect.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int GroupedDataSetModel::columnCount(const QModelIndex&) const
{
    return source_->columnCount();
}

QVariant GroupedDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = nodeOf(index);
    // A data row's values, for every role, come from the source at the shifted row.
    if (node->record >= 0)
        return source_->data(source_->index(sourceRowOf(node->record), index.column()), role);
    const DataGridStyle& style = source_->gridStyle();
    switch (role) {
    case Qt::DisplayRole:
        // The caption goes only in column 0, which the grid spans across the row.
        return index.column() == 0 ? QVariant(node->text) : QVariant();
    case Qt::FontRole: {
        // A bold copy of the content font, or of the default font when none is set.
        QFont f = style.Content.font.value_or(QFont());
        f.setBold(true);
        return f;
    }
    case Qt::BackgroundRole:
        return style.Header.background.isValid() ? QVariant(style.Header.background)
                                                 : QVariant(QColor(0xe8, 0xe8, 0xe8));
    case Qt::ForegroundRole:
        return style.Header.textColor.isValid() ? QVariant(style.Header.textColor) : QVariant();
    default:
        return {};
    }
}

QVariant GroupedDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return source_->headerData(section, orientation, role);
}

Qt::ItemFlags GroupedDataSetModel::flags(const QModelIndex& index) const
{
    // Every valid index is selectable but never editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------

DBGroupedGrid::DBGroupedGrid(QWidget* parent)
    : QTreeView(parent), flat_(new DataSetModel(nullptr, this)),
      model_(new GroupedDataSetModel(flat_, this))
{
    setModel(model_);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setHighlightSections(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(true);
    // Expansion is read from the old indexes before rebuild() replaces the nodes, then reapplied
    // by path once the reset is done.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &DBGroupedGrid::rememberExpansion);
    connect(model_, &QAbstractItemModel::modelReset, this, &DBGroupedGrid::afterReset);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { onCurrentChanged(current); });
}

void DBGroupedGrid::setDataSource(db::DataSource* source)
{
    // Drops every connection from the previous source to this grid before switching.
    if (flat_->DataSource())
        disconnect(flat_->DataSource(), nullptr, this, nullptr);
    flat_->setDataSource(source);
    if (source) {
        connect(source, &db::DataSource::scrolled, this, &DBGroupedGrid::followDataSet);
        connect(source, &db::DataSource::stateChanged, this, &DBGroupedGrid::followDataSet);
    }
}

void DBGroupedGrid::setColumns(const QList<GridColumn>& columns)
{
    columns_ = columns;
    QStringList fields;
    for (const GridColumn& c : columns) {
        fields << c.field;
        if (c.style)
            flat_->setColumnStyle(c.field, *c.style);
    }
    // The reset that follows runs afterReset(), which applies the stored widths.
    flat_->setColumnFields(fields); // resets both models, which applies the widths
}

void DBGroupedGrid::setGridStyle(const DataGridStyle& style)
{
    flat_->setGridStyle(style);
    applyGridStyle(this, style);
}

void DBGroupedGrid::rememberExpansion()
{
    // Expanded headings are removed from collapsed_ and closed ones added. Paths absent from this
    // tree stay in the set, so a heading that reappears keeps its state, and one never seen is not
    // in the set and opens.
    for (const QModelIndex& h : model_->headings()) {
        const QString path = model_->headingPath(h);
        if (isExpanded(h))
            collapsed_.remove(path);
        else
            collapsed_.insert(path);
    }
}

void DBGroupedGrid::afterReset()
{
    for (const GridColumn& c : columns_) {
        const int column = flat_->columnOf(c.field);
        // Columns whose field the flat model lacks (columnOf() gives -1) are skipped.
        if (column >= 0)
            setColumnWidth(column, c.width);
    }
    for (const QModelIndex& h : model_->headings()) {
        // The heading caption spans the whole row.
        setFirstColumnSpanned(h.row(), h.parent(), true);
        setExpanded(h, !collapsed_.contains(model_->headingPath(h)));
    }
    // After a reset the selection is lost, so the dataset's current record is selected again.
    followDataSet();
}

void DBGroupedGrid::followDataSet()
{
    db::ClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    // The grid follows only in Browse state and only on a non-empty dataset.
    if (!ds || DataSource()->State() != db::DataSetState::Browse || ds->IsEmpty())
        return;
    // RecNo() is 1-based, so RecNo 1 is record 0.
    QModelIndex target = model_->indexOfRecord(ds->RecNo() - 1);
    if (!target.isValid())
        return;
    // A row under a closed heading: the nearest heading in view stands for it.
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
        if (!isExpanded(p))
            target = p;
    // The ancestor loop keeps climbing, so target ends as the outermost closed heading.
    if (currentIndex() == target)
        return;
    // following_ makes onCurrentChanged() ignore the move, so the dataset is not scrolled back in
    // turn.
    following_ = true;
    setCurrentIndex(target);
    following_ = false;
}

void DBGroupedGrid::onCurrentChanged(const QModelIndex& current)
{
    db::ClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    const int record = model_->recordOf(current);
    // Headings (record -1), moves the grid makes itself, and the record that is already current do
    // not move the dataset.
    if (following_ || record < 0 || !ds || !ds->Active() || record == ds->RecNo() - 1)
        return;
    // When guarded() returns false, followDataSet() puts the grid back on the dataset's current
    // record.
    if (!guarded([&] { ds->setRecNo(record + 1); }))
        followDataSet(); // the row could not be posted: stay on it
}

} // namespace velta::data
