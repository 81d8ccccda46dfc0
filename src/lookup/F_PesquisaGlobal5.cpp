/*
 * FilterHeader extends a grid's horizontal header with one line edit per section, placed under the
 * titles, and emits filtersChanged on every edit. TF_PesquisaGlobal5 shows a DataSetModel over the
 * base dialog's dataset. With a packet size of -1, Open loads every row and filters in memory;
 * otherwise it hands the statement to the base class for paged server searching. In local mode the
 * search panel becomes a filter expression and the header boxes become an OnFilterRecord callback,
 * and applyFilters combines the two. Column clicks build a multi-key sort list, applied as index
 * field names locally or as an ORDER BY on the server.
 */
#include "lookup/F_PesquisaGlobal5.h"

#include "framework/DialogService.h"
#include "framework/data/DataSetModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace velta {

// --- FilterHeader ----------------------------------------------------------------------

FilterHeader::FilterHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // Clickable sections drive sorting; highlighting is off so the selected row does not mark a
    // column title.
    setSectionsClickable(true);
    setHighlightSections(false);
    // Resizing or moving a section only repositions the boxes; a change in the section count
    // rebuilds them.
    connect(this, &QHeaderView::sectionResized, this, [this] { placeEditors(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { placeEditors(); });
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { rebuildEditors(); });
}

int FilterHeader::editorHeight() const
{
    // One line of text plus 8 pixels, so a font 15 pixels high gives a 23-pixel filter row; with
    // the boxes hidden the header keeps its plain height.
    return shown_ ? fontMetrics().height() + 8 : 0;
}

QSize FilterHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The base height stays for the titles, and the filter row is added below it.
    s.setHeight(s.height() + editorHeight());
    return s;
}

void FilterHeader::setFiltersShown(bool shown)
{
    // Returns early so an unchanged setting does not rebuild the boxes or relayout the view.
    if (shown_ == shown)
        return;
    shown_ = shown;
    rebuildEditors();
    updateGeometry();
    // The view lays out again so that it takes the taller or shorter header into account.
    if (auto* view = qobject_cast<QAbstractItemView*>(parentWidget()))
        view->doItemsLayout();
}

void FilterHeader::rebuildEditors()
{
    // Hidden means n is 0, which deletes every box, so any typed filter text is lost. Growing
    // keeps the existing boxes and their text.
    const int n = shown_ ? count() : 0;
    while (editors_.size() > n)
        delete editors_.takeLast();
    while (editors_.size() < n) {
        auto* e = new QLineEdit(this);
        // Named by index: Filter0, Filter1 and so on.
        e->setObjectName(QStringLiteral("Filter%1").arg(editors_.size()));
        e->setClearButtonEnabled(true);
        e->setFrame(true);
        // Every keystroke in any box emits filtersChanged.
        connect(e, &QLineEdit::textChanged, this, &FilterHeader::filtersChanged);
        editors_ << e;
    }
    placeEditors();
}

void FilterHeader::placeEditors()
{
    // The base class's height excludes the filter row, so it is the y coordinate where the boxes
    // start.
    const int top = QHeaderView::sizeHint().height();
    for (int i = 0; i < editors_.size(); ++i) {
        QLineEdit* e = editors_[i];
        // Boxes are indexed by logical section, and sectionViewportPosition takes a logical index,
        // so a box follows its column when columns are moved.
        if (isSectionHidden(i)) {
            e->hide();
            continue;
        }
        // For example, a section at viewport x 100 and 80 pixels wide gets its box at (100, top),
        // 80 wide and editorHeight high.
        e->setGeometry(sectionViewportPosition(i), top, sectionSize(i), editorHeight());
        e->show();
    }
}

void FilterHeader::updateGeometries()
{
    // Runs after the base class updates its geometry, so the boxes follow horizontal scrolling and
    // viewport changes.
    QHeaderView::updateGeometries();
    placeEditors();
}

void FilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QRect title = rect;
    // The title is painted only in the upper part, leaving the lower strip to the box.
    title.setHeight(rect.height() - editorHeight());
    QHeaderView::paintSection(painter, title, logicalIndex);
}

QString FilterHeader::filterText(int section) const
{
    // Any out-of-range section, including every section while the boxes are hidden, gives an empty
    // text.
    return section >= 0 && section < editors_.size() ? editors_[section]->text() : QString();
}

void FilterHeader::setFilterText(int section, const QString& text)
{
    if (section >= 0 && section < editors_.size())
        editors_[section]->setText(text);
}

void FilterHeader::clearFilters()
{
    for (QLineEdit* e : editors_) {
        // Signals are blocked, so clearing does not emit filtersChanged once per box; the caller
        // has to reapply the filters itself.
        const QSignalBlocker block(e);
        e->clear();
    }
}

bool FilterHeader::anyFilter() const
{
    for (QLineEdit* e : editors_)
        if (!e->text().isEmpty())
            return true;
    return false;
}

QLineEdit* FilterHeader::filterEditor(int section) const
{
    return section >= 0 && section < editors_.size() ? editors_[section] : nullptr;
}

// --- TF_PesquisaGlobal5 -----------------------------------------------------------------

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : SearchDialogBase(QStringLiteral("F_PesquisaGlobal5"), parent, true)
{
    setWindowTitle(tr("Pesquisa"));
    // These names go to the data components built by the base class.
    query_->setObjectName(QStringLiteral("qryPesquisa"));
    dsp_->setObjectName(QStringLiteral("dsp"));
    cds_->setObjectName(QStringLiteral("cdsPesquisa"));
    dts_->setObjectName(QStringLiteral("dsPesquisa"));

    cxGrid1DBTableView1 = new QTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    Header = new FilterHeader(cxGrid1DBTableView1);
    Header->setObjectName(QStringLiteral("Header"));
    cxGrid1DBTableView1->setHorizontalHeader(Header);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1DBTableView1->verticalHeader()->setDefaultSectionSize(
        cxGrid1DBTableView1->fontMetrics().height() + 6);
    cxGrid1DBTableView1->verticalHeader()->setMinimumWidth(12); // as wide as its row numbers need
    cxGrid1DBTableView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Header->setSortIndicatorShown(true);
    // A section of -1 shows no sort arrow until the first click.
    Header->setSortIndicator(-1, Qt::AscendingOrder);

    model_ = new data::DataSetModel(dts_, this);
    data::DataGridStyle style;
    style.ContentEven.background = QColor(0xF4, 0xF4, 0xEC);
    QFont bold = cxGrid1DBTableView1->font();
    bold.setBold(true);
    style.Selection = {QColor(0xCF, 0xCF, 0x9E), QColor(Qt::black), bold};
    // Same as Selection, so the selected row keeps its colours when the grid loses focus.
    style.Inactive = style.Selection;
    style.Header.font = bold;
    model_->setGridStyle(style);
    cxGrid1DBTableView1->setModel(model_);
    model_->applyTo(cxGrid1DBTableView1);
    // The indicator column of the selected row.
    QPalette vp = cxGrid1DBTableView1->verticalHeader()->palette();
    vp.setColor(QPalette::Button, QColor(0xCF, 0xCF, 0x9E));
    cxGrid1DBTableView1->verticalHeader()->setPalette(vp);

    connect(Header, &QHeaderView::sectionClicked, this, [this](int section) {
        // Shift held at the moment of the click makes the column an extra sort key.
        const bool add = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        guarded([&] { SortByColumn(section, add); });
    });
    connect(Header, &FilterHeader::filtersChanged, this, [this] { guarded([this] { applyFilters(); }); });
    connect(Word_Search, &QLineEdit::textChanged, this, [this] {
        // In local mode every keystroke filters; in server mode the search waits for the Localiza
        // button.
        if (LocalMode() && cds_->Active())
            guarded([this] { LocalSearch(); });
    });
    // The footer is refreshed both when the dataset changes and when another page of rows arrives.
    connect(dts_, &db::DataSource::dataSetChanged, this, [this] { updateFooter(); });
    connect(dts_, &db::DataSource::rowsFetched, this, [this] { updateFooter(); });

    setGrid(cxGrid1DBTableView1, model_);
    Footer = new QLabel(this);
    Footer->setObjectName(QStringLiteral("Footer"));
    Footer->setFrameShape(QFrame::StyledPanel);
    // The cast assumes the base dialog's layout is a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, Footer);
    resize(468, 420);
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() = default;

QVariant TF_PesquisaGlobal5::Open(const QString& sql, int resultColumn, int defaultColumn,
                                  int operatorPosition, bool showSearch, int packetRecords,
                                  const QString& orderColumn)
{
    NewRows();
    // A negative value becomes -1 (every row, local mode), and anything else is at least 1. For
    // example, -5 gives -1, 0 gives 1 and 50 gives 50.
    cds_->setPacketRecords(packetRecords < 0 ? -1 : qMax(1, packetRecords));
    // The previous search's filter, sort and header boxes are reset before the rows open, so
    // nothing carries over into this search.
    searchFilter_.clear();
    sort_.clear();
    Header->setSortIndicator(-1, Qt::AscendingOrder);
    Header->clearFilters();
    // The header boxes filter only in memory, so they are shown only in local mode.
    Header->setFiltersShown(LocalMode());

    const ParsedCaptions parsed = ParseCaptions(sql);
    captions_ = parsed.captions;
    plainSql_ = parsed.plainSql;
    if (LocalMode()) {
        // Local mode opens the caption-free statement as a subquery, with the optional ORDER BY.
        // Server mode gives statement_ the caller's full text, captions included.
        QString text = WrapSubquery(plainSql_);
        if (!orderColumn.trimmed().isEmpty())
            text += QLatin1Char(' ') + OrderByLine(orderColumn.trimmed());
        OpenRows(text);
    } else {
        statement_.Reset(sql, orderColumn);
        OpenStatement();
    }
    // The panel's column list comes from the parsed captions.
    PrepareSearch(showSearch, captions_, defaultColumn, operatorPosition);

    const QVariant value = RunModal(resultColumn);
    // RunModal has already produced the returned value, so closing the rows here does not change
    // it.
    if (result() == QDialog::Accepted) {
        cds_->setFiltered(false);
        cds_->setFilter(QString());
        cds_->OnFilterRecord = nullptr;
        cds_->Close();
    }
    return value;
}

void TF_PesquisaGlobal5::RowsOpened()
{
    // The columns take the captions of the statement, in order.
    const int n = qMin(int(captions_.size()), cds_->FieldCount());
    for (int i = 0; i < n; ++i)
        cds_->FieldAt(i).setDisplayLabel(captions_[i]);
    if (model_->columnCount() > 0)
        emit model_->headerDataChanged(Qt::Horizontal, 0, model_->columnCount() - 1);
    cxGrid1DBTableView1->resizeColumnsToContents();
    updateFooter();
}

void TF_PesquisaGlobal5::FormShow()
{
    SearchDialogBase::FormShow();
    // Selects the first row when there are rows and no current cell.
    if (model_->rowCount() > 0 && !cxGrid1DBTableView1->currentIndex().isValid())
        cxGrid1DBTableView1->setCurrentIndex(model_->index(0, 0));
}

void TF_PesquisaGlobal5::updateFooter()
{
    if (!cds_->Active()) {
        Footer->clear();
        return;
    }
    const int n = cds_->RecordCount();
    // allFetched tells a complete count from the count read so far while server pages remain,
    // which is shown as "lidos".
    Footer->setText(cds_->allFetched() ? tr("%1 registro(s)").arg(n)
                                       : tr("%1 registro(s) lidos").arg(n));
}

QString TF_PesquisaGlobal5::LocalFilter() const
{
    const QString text = Word_Search->text();
    if (text.isEmpty() || !cds_->Active())
        return {};
    // The field index comes from the column combo's item data; an item without data gives -1 and
    // no filter.
    const int index = ComboBox1->currentData().isValid() ? ComboBox1->currentData().toInt() : -1;
    if (index < 0 || index >= cds_->FieldCount())
        return {};
    const db::Field& field = cds_->FieldAt(index);
    const QString name = QuoteIdentifier(field.FieldName());
    const QString op = ComboBox2->currentText();
    const QString cased = CasedText(text, CaseOption());
    // Operator entries 0 to 2 are the ones that switch to an equality test on a numeric field.
    const bool like = ComboBox2->currentIndex() >= 0 && ComboBox2->currentIndex() < 3;
    if (like && field.isNumeric()) {
        // A number column is compared for equality with the typed number.
        bool ok = false;
        // The C locale is tried first ("1.5"), then the user's locale ("1,5").
        double number = QLocale::c().toDouble(cased.trimmed(), &ok);
        if (!ok)
            number = QLocale().toDouble(cased.trimmed(), &ok);
        if (!ok)
            return name + QLatin1String(" IS NULL AND ") + name + QLatin1String(" IS NOT NULL");
        // The shortest round-trip form, so a typed "12,50" becomes "= 12.5".
        return name + QLatin1String(" = ") + QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return name + QLatin1Char(' ') + Predicado(op, cased);
}

void TF_PesquisaGlobal5::LocalSearch()
{
    searchFilter_ = LocalFilter();
    applyFilters();
}

void TF_PesquisaGlobal5::applyFilters()
{
    if (!cds_->Active())
        return;
    // The grid hears of the result once.
    cds_->DisableControls();
    auto enable = qScopeGuard([this] { cds_->EnableControls(); });
    // Filtering is switched off while the expression and the callback change, then switched on
    // once at the end.
    cds_->setFiltered(false);
    cds_->setFilter(searchFilter_);
    if (Header->anyFilter()) {
        // A row passes only if, for each non-empty box, the display text of that column's field
        // contains the box text, ignoring case. For example, the text "sil" keeps "Silva".
        cds_->OnFilterRecord = [this](db::ClientDataSet* ds) {
            for (int c = 0; c < model_->columnCount(); ++c) {
                const QString f = Header->filterText(c);
                if (f.isEmpty())
                    continue;
                // Grid columns map to dataset fields through the model; a negative index means
                // there is no field, so that box is skipped.
                const int field = model_->fieldIndexOf(c);
                if (field >= 0 && !ds->FieldAt(field).DisplayText().contains(f, Qt::CaseInsensitive))
                    return false;
            }
            return true;
        };
    } else {
        cds_->OnFilterRecord = nullptr;
    }
    // Filtering is on only when either the search panel or a header box has something; with both
    // empty, every row shows.
    cds_->setFiltered(!searchFilter_.isEmpty() || Header->anyFilter());
    // Moves the cursor to the first row that passes the filter.
    if (cds_->RecordCount() > 0)
        cds_->First();
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject*)
{
    if (LocalMode()) {
        LocalSearch();
        return;
    }
    // ServerSearch returns the match count; the cursor moves to the first row only when there was
    // a match.
    if (ServerSearch() > 0)
        cds_->First();
}

void TF_PesquisaGlobal5::SortByColumn(int column, bool add)
{
    // A negative result means the column has no field, so the click is ignored.
    const int field = model_->fieldIndexOf(column);
    if (field < 0)
        return;
    const QString name = cds_->FieldAt(field).FieldName();
    auto it = std::find_if(sort_.begin(), sort_.end(), [&](const auto& s) { return s.first == name; });
    Qt::SortOrder order = Qt::AscendingOrder;
    // Clicking a key that is already in the list flips its direction; a new key starts ascending.
    if (it != sort_.end())
        order = it->second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    // For example, [A asc], then a click on B gives [B asc]; a second click on B gives [B desc]; a
    // Shift-click on A then gives [B desc, A asc]. Without Shift the list is always replaced by a
    // single key.
    if (add && it != sort_.end())
        it->second = order;
    else if (add)
        sort_.append({name, order});
    else
        sort_ = {{name, order}};
    // The header shows a single arrow, so it marks only the first key.
    Header->setSortIndicator(model_->columnOf(sort_.first().first), sort_.first().second);

    if (LocalMode()) {
        // The grid orders the rows it holds.
        QStringList index;
        for (const auto& [n, o] : sort_)
            index << (o == Qt::DescendingOrder ? n + QLatin1String(" DESC") : n);
        // Local order uses index field names such as "NAME;CODE DESC".
        cds_->setIndexFieldNames(index.join(QLatin1Char(';')));
    } else {
        ApplySortOrder();
    }
}

void TF_PesquisaGlobal5::ApplySortOrder()
{
    // Repainting is paused while the server reorders, and the guard resumes it even if ServerOrder
    // throws.
    cxGrid1DBTableView1->setUpdatesEnabled(false);
    auto resume = qScopeGuard([this] { cxGrid1DBTableView1->setUpdatesEnabled(true); });
    ServerOrder(OrderByLine(sort_));
}

} // namespace velta
