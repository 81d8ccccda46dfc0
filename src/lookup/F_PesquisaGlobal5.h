#pragma once
// The grid search dialog of a lookup button: one per search, a grid with sortable headers.
// With a packet size of -1 it loads every row and searches locally, at every keystroke, with
// column filters in the grid header; otherwise it searches on the server and the grid
// fetches the rows page by page.
#include "lookup/SearchDialogBase.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>

namespace velta::data {
class DataSetModel;
}

namespace velta {

// A grid header that can show one filter box under each column title.
class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QWidget* parent = nullptr);

    void setFiltersShown(bool shown);
    bool filtersShown() const { return shown_; }
    // The filter text of a column (model section); empty when none.
    QString filterText(int section) const;
    void setFilterText(int section, const QString& text);
    void clearFilters();
    bool anyFilter() const;
    // The filter box of a section (for tests and tab order); nullptr when there is none.
    QLineEdit* filterEditor(int section) const;

    QSize sizeHint() const override;

signals:
    void filtersChanged();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void updateGeometries() override;

private:
    void rebuildEditors();
    void placeEditors();
    int editorHeight() const;
    bool shown_ = false;
    QList<QLineEdit*> editors_;
};

class TF_PesquisaGlobal5 : public SearchDialogBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    // As TF_PesquisaGlobal7::Open, with `packetRecords` rows per fetch (-1: every row, local
    // searching). A confirmed row clears the local filter and closes the rows; a cancelled
    // search leaves them as they are.
    QVariant Open(const QString& sql, int resultColumn, int defaultColumn, int operatorPosition,
                  bool showSearch, int packetRecords = -1, const QString& orderColumn = {});

    QTableView* cxGrid1DBTableView1;
    FilterHeader* Header;
    QLabel* Footer;

    // The captions of the caller's statement and the statement without them.
    const QStringList& Captions() const { return captions_; }
    const QString& PlainSql() const { return plainSql_; }
    bool LocalMode() const { return cds_->PacketRecords() == -1; }

    void B_LocalizaClick(QObject* Sender) override;
    // Local searching: the filter for the panel's choices (or none for an empty text).
    void LocalSearch();
    // The filter expression of a local search (empty: no filter).
    QString LocalFilter() const;
    // Server searching: orders by the sorted columns, in sort order.
    void ApplySortOrder();
    // The grid's sort order: field names with their direction, first key first.
    const QList<std::pair<QString, Qt::SortOrder>>& SortOrder() const { return sort_; }
    // A click on a column title: orders by that column (again: the other way round); with
    // Shift held the column is added to the sort order.
    void SortByColumn(int column, bool add);

protected:
    void FormShow() override;
    void RowsOpened() override;

private:
    void applyFilters();
    void updateFooter();
    data::DataSetModel* model_;
    QStringList captions_;
    QString plainSql_;
    QString searchFilter_;
    QList<std::pair<QString, Qt::SortOrder>> sort_;
};

} // namespace velta
