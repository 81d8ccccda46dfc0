#pragma once
// What the two grid search dialogs share: the search panel, the buttons, the key bindings
// and menus, the statement lines of server searching, and the data objects under the grid.
#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "db/Provider.h"
#include "framework/CommandButton.h"
#include "lookup/SearchSql.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVariant>

class QAbstractItemModel;
class QAbstractItemView;
class QMenu;
class QVBoxLayout;

namespace velta {

class SearchDialogBase : public QDialog {
    Q_OBJECT
public:
    // Sets the connection of the dialog's query (Global_Library's connection by default).
    void setConnection(db::Connection* connection);
    db::Connection* connection() const;

    // The rows the grid shows.
    db::ClientDataSet& Rows() { return *cds_; }
    db::SqlQuery& Query() { return *query_; }
    // The statement of server searching, as last set.
    const SearchStatement& Statement() const { return statement_; }

    QFrame* Panel1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Word_Search;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    CommandButton* B_OK;
    CommandButton* B_Cancela;
    CommandButton* B_Localiza;
    CommandButton* B_Tabela;
    QMenu* PopupMenu1;   // the dialog's menu: &Localizar (F3), OK (Enter), Cancela (Esc)
    QMenu* PopupMenu2;   // the search box's menu: Localizar (Enter)
    MenuItem* Localizar1;

    // Confirms the current row (OK) or cancels.
    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    // Runs the search.
    virtual void B_LocalizaClick(QObject* Sender) = 0;

    // The case option selected.
    TCaseOption CaseOption() const;
    // The value of column `resultColumn` (1-based) in the current row.
    QVariant CurrentValue(int resultColumn) const;

    // The screen the next showing opens over (the shared dialog belongs to no screen; a
    // lookup's dialog opens over its button's screen without it). Used by one showing.
    void setCaller(QWidget* screen) { caller_ = screen; }
    // The window the dialog opens over: the one that asked for the search (none: the display).
    QWidget* caller() const;
    // Centres the dialog over caller(), kept whole on its display.
    void placeOverCaller();

protected:
    SearchDialogBase(const QString& name, QWidget* parent, bool labelled);
    // Cuts the dataset's notifications off before the widgets go: the dataset is a child that
    // QWidget's destructor closes, when this object is no longer a SearchDialogBase.
    ~SearchDialogBase() override;

    // Places the grid under the search panel (called once by the derived constructor) and
    // keeps its current row and the dataset's current row together.
    void setGrid(QAbstractItemView* grid, QAbstractItemModel* model);
    QAbstractItemView* grid() const { return grid_; }

    // Shows or hides the search panel, B_Localiza and the F3 entry; with searching fills
    // ComboBox1 with `columns` (field index of each as item data), selects `defaultColumn`
    // (1-based), drops "ROWID", and selects the operator at `operatorPosition` (1-based).
    void PrepareSearch(bool showSearch, const QStringList& columns, int defaultColumn,
                       int operatorPosition);
    // Shows the dialog modally; after OK the value of `resultColumn`, else an empty value.
    QVariant RunModal(int resultColumn);

    // Server searching: puts the condition for the panel's choices between the markers and
    // reopens the rows. Returns the number of rows found.
    int ServerSearch();
    // Replaces the ordering line and reopens the rows.
    void ServerOrder(const QString& orderingLine);
    // Gives the grid a fresh dataset, so that a new statement brings its own columns.
    void NewRows();
    // Sets the query's text and opens the rows.
    void OpenRows(const QString& sql);
    void OpenStatement() { OpenRows(statement_.Text()); }
    db::Backend backend() const;

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void FormShow();
    // Runs after the rows opened.
    virtual void RowsOpened() {}

    SearchStatement statement_;
    db::SqlQuery* query_;
    db::Provider* dsp_;
    db::ClientDataSet* cds_;
    db::DataSource* dts_;
    bool showSearch_ = false;

private:
    QVBoxLayout* layout_;
    QPointer<QWidget> caller_;
    QAbstractItemView* grid_ = nullptr;
};

// Sets the mouse cursor to the hourglass for the lifetime of the object.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

} // namespace velta
