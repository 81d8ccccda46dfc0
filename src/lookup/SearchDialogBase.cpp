/*
 * Builds the shared part of the grid search dialogs: a panel with the column, operator, search
 * text and case choices, a grid placed by the derived class, and OK and Cancela below it. The
 * constructor chains query_ into dsp_, cds_ and dts_. A derived constructor calls setGrid once,
 * which ties the grid's current row to cds_'s RecNo in both directions. A search writes a
 * condition or ordering into statement_, reopens the rows through OpenRows, and RowsOpened then
 * lets the derived class react. RunModal places the dialog over caller(), clears that one-shot
 * caller, and returns the chosen row's column only after OK.
 */
#include "lookup/SearchDialogBase.h"

#include "framework/CommandButton.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "session/Global_Library.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

namespace velta {

Hourglass::Hourglass()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

Hourglass::~Hourglass()
{
    QApplication::restoreOverrideCursor();
}

SearchDialogBase::SearchDialogBase(const QString& name, QWidget* parent, bool labelled)
    : QDialog(parent)
{
    setObjectName(name);
    setModal(true);

    // Global_Library may still be null here; connection() fills in its connection later while the
    // query has none.
    query_ = new db::SqlQuery(Global_Library ? Global_Library->DBXConnection : nullptr, this);
    dsp_ = new db::Provider(query_, this);
    cds_ = new db::ClientDataSet(this);
    cds_->setProvider(dsp_);
    dts_ = new db::DataSource(cds_, this);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(6, 6, 6, 6);
    layout_->setSpacing(6);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QGridLayout(Panel1);
    panel->setContentsMargins(6, 6, 6, 6);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The items follow OperatorList's order, so PrepareSearch's 1-based operatorPosition indexes
    // this list directly.
    ComboBox2->addItems(OperatorList());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    RadioMaiuscula = new QRadioButton(tr("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(tr("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(tr("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    B_Localiza = new CommandButton(QStringLiteral("B_Localiza"), tr("&Localizar"),
                                   tr("Localiza um registro"), Panel1);
    // Stays disabled until Word_Search holds text (see the textChanged connection at the end), so
    // an empty search never runs from the button or from Enter in the search box.
    B_Localiza->setEnabled(false);
    B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };

    int col = 0;
    // Each call puts its control in row 1 of the next grid column, with a caption above in row 0
    // only when labelled. After the three calls col is 3, so B_Localiza takes column 3 and the
    // radio row spans all four columns.
    auto add = [&](const QString& caption, QWidget* w, int stretch) {
        if (labelled) {
            auto* l = new QLabel(caption, Panel1);
            l->setBuddy(w);
            panel->addWidget(l, 0, col);
        }
        panel->addWidget(w, 1, col);
        panel->setColumnStretch(col, stretch);
        ++col;
    };
    add(tr("Campo"), ComboBox1, 2);
    add(tr("Operador"), ComboBox2, 1);
    add(tr("Procurar por"), Word_Search, 3);
    panel->addWidget(B_Localiza, 1, col, Qt::AlignBottom);
    auto* radios = new QHBoxLayout;
    radios->addWidget(RadioMaiuscula);
    radios->addWidget(RadioMinuscula);
    radios->addWidget(RadioIdentico);
    radios->addStretch(1);
    panel->addLayout(radios, 2, 0, 1, col + 1);
    layout_->addWidget(Panel1);

    B_OK = new CommandButton(QStringLiteral("B_OK"), tr("&OK"), QString(), this);
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela = new CommandButton(QStringLiteral("B_Cancela"), tr("&Cancela"), QString(), this);
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
    B_Tabela = new CommandButton(QStringLiteral("B_Tabela"), tr("&Tabela"), QString(), this);
    B_Tabela->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Localizar1 is kept so that PrepareSearch can hide and disable the F3 entry when searching is
    // off.
    Localizar1 = addMenuItem(PopupMenu1, QStringLiteral("Localizar1"), tr("&Localizar"),
                             QKeySequence(Qt::Key_F3), B_Localiza, this);
    // Enter and Esc are handled as keys (Enter means something else in the search box);
    // the menu shows them.
    addMenuItem(PopupMenu1, QStringLiteral("OK1"), tr("OK"), QKeySequence(Qt::Key_Return), B_OK,
                nullptr);
    addMenuItem(PopupMenu1, QStringLiteral("Cancela1"), tr("Cancela"),
                QKeySequence(Qt::Key_Escape), B_Cancela, nullptr);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    PopupMenu2 = new QMenu(Word_Search);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    addMenuItem(PopupMenu2, QStringLiteral("Localizar2"), tr("Localizar"),
                QKeySequence(Qt::Key_Return), B_Localiza, nullptr);
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu2->popup(Word_Search->mapToGlobal(p)); });
    // The filter lets eventFilter turn Enter in the search box into a search instead of the
    // dialog's OK.
    Word_Search->installEventFilter(this);
    connect(Word_Search, &QLineEdit::textChanged, this,
            [this](const QString& t) { B_Localiza->setEnabled(!t.isEmpty()); });
}

SearchDialogBase::~SearchDialogBase()
{
    // The selection model is cut off as well, so no currentRowChanged reaches the lambda that
    // moves cds_ during teardown.
    disconnect(dts_, nullptr, this, nullptr);
    if (grid_ && grid_->selectionModel())
        disconnect(grid_->selectionModel(), nullptr, this, nullptr);
}

void SearchDialogBase::setGrid(QAbstractItemView* grid, QAbstractItemModel* model)
{
    grid_ = grid;
    // The grid's current row follows the dataset's, and the other way round.
    auto syncView = [this, grid, model] {
        // RecNo is 1-based and model rows are 0-based, so RecNo 5 selects row 4; an inactive
        // dataset gives -1 and leaves the grid alone.
        const int row = cds_->Active() ? cds_->RecNo() - 1 : -1;
        if (row < 0 || row >= model->rowCount())
            return;
        // Moving only on a difference ends the round trip: setCurrentIndex fires
        // currentRowChanged, whose handler then finds RecNo already equal and does nothing.
        if (grid->currentIndex().row() != row)
            grid->setCurrentIndex(model->index(row, qMax(0, grid->currentIndex().column())));
    };
    connect(dts_, &db::DataSource::scrolled, this, syncView);
    connect(dts_, &db::DataSource::dataSetChanged, this, syncView);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && cds_->Active() && cds_->RecNo() != current.row() + 1)
                    guarded([&] { cds_->setRecNo(current.row() + 1); });
            });
    // Stretch 1 gives the grid all spare height, below the search panel and above the button row
    // added next.
    layout_->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_Tabela);
    buttons->addStretch(1);
    buttons->addWidget(B_OK);
    buttons->addWidget(B_Cancela);
    layout_->addLayout(buttons);
    // A double-click confirms the row under the mouse the same way B_OK does.
    connect(grid, &QAbstractItemView::doubleClicked, this,
            [this] { guarded([this] { B_OKClick(grid_); }); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(grid_->viewport()->mapToGlobal(p)); });
    setTabOrder(Word_Search, grid);
}

void SearchDialogBase::setConnection(db::Connection* connection)
{
    query_->setConnection(connection);
}

db::Connection* SearchDialogBase::connection() const
{
    // Although the method is const, it sets the query's connection from Global_Library when none
    // was set, so a dialog built before the library existed still gets one.
    if (!query_->connection() && Global_Library)
        query_->setConnection(Global_Library->DBXConnection);
    return query_->connection();
}

db::Backend SearchDialogBase::backend() const
{
    db::Connection* c = connection();
    // Without any connection the SQLite form of quoting is used.
    return c ? c->backend() : db::Backend::SQLite;
}

TCaseOption SearchDialogBase::CaseOption() const
{
    if (RadioMinuscula->isChecked())
        return TCaseOption::Minusculas;
    if (RadioIdentico->isChecked())
        return TCaseOption::Identico;
    // Maiusculas is the fallback and also the radio checked by the constructor.
    return TCaseOption::Maiusculas;
}

QVariant SearchDialogBase::CurrentValue(int resultColumn) const
{
    // Out-of-range columns, an inactive dataset or no rows give the same empty value as a cancel;
    // resultColumn 1 reads FieldAt(0).
    if (!cds_->Active() || cds_->IsEmpty() || resultColumn < 1 || resultColumn > cds_->FieldCount())
        return {};
    return cds_->FieldAt(resultColumn - 1).Value();
}

void SearchDialogBase::B_OKClick(QObject*)
{
    accept();
}

void SearchDialogBase::B_CancelaClick(QObject*)
{
    reject();
}

void SearchDialogBase::NewRows()
{
    // The new dataset takes over the old one's name, provider and packet size; dts_ is switched to
    // it before the old one is deleted.
    db::ClientDataSet* old = cds_;
    cds_ = new db::ClientDataSet(this);
    cds_->setObjectName(old->objectName());
    cds_->setProvider(dsp_);
    cds_->setPacketRecords(old->PacketRecords());
    dts_->setDataSet(cds_);
    delete old;
}

void SearchDialogBase::OpenRows(const QString& sql)
{
    // Called for its side effect: it puts Global_Library's connection on the query before the
    // statement runs.
    connection();
    // Close comes before the new text so that Open runs the new statement; RowsOpened is reached
    // only if Open returns normally.
    cds_->Close();
    query_->setSQL(sql);
    cds_->Open();
    RowsOpened();
}

void SearchDialogBase::PrepareSearch(bool showSearch, const QStringList& columns,
                                          int defaultColumn, int operatorPosition)
{
    // Remembered so that FormShow knows whether to focus the search box or the grid.
    showSearch_ = showSearch;
    Panel1->setVisible(showSearch);
    B_Localiza->setVisible(showSearch);
    Localizar1->setEnabled(showSearch);
    Localizar1->setVisible(showSearch);
    if (!showSearch)
        return;
    ComboBox1->clear();
    for (int i = 0; i < columns.size(); ++i)
        ComboBox1->addItem(columns[i], i);
    // For example, defaultColumn 2 with 5 columns selects index 1, while defaultColumn 7 or 0
    // gives -1 and selects nothing.
    ComboBox1->setCurrentIndex(defaultColumn - 1 < ComboBox1->count() ? defaultColumn - 1 : -1);
    // ROWID is removed after the default was chosen, so defaultColumn counts it. The loop runs
    // backwards so that a removal never shifts an item still to be checked, and the item data
    // keeps each column's original field index.
    for (int i = ComboBox1->count() - 1; i >= 0; --i)
        if (ComboBox1->itemText(i).toUpper() == QLatin1String("ROWID"))
            ComboBox1->removeItem(i);
    // With OperatorList's order, operatorPosition 4 selects "=".
    ComboBox2->setCurrentIndex(operatorPosition - 1 < ComboBox2->count() ? operatorPosition - 1 : -1);
}

QWidget* SearchDialogBase::caller() const
{
    // The screen named for this showing, the window of the control that asked for the search
    // (a lookup button's screen), else the window in use when it was asked for.
    if (caller_ && caller_->window()->isVisible())
        return caller_->window();
    // Without a visible caller, the parent's window is used, then the active modal widget or
    // active window, never the dialog itself.
    if (QWidget* parent = parentWidget(); parent && parent->window()->isVisible())
        return parent->window();
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (w && w != this && w->isVisible())
            return w;
    return nullptr;
}

void SearchDialogBase::placeOverCaller()
{
    QWidget* over = caller();
    // With no window to go over, the dialog centres on the primary screen; availableGeometry
    // leaves out areas such as task bars.
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QRect frame(QPoint(0, 0), frameGeometry().size());
    frame.moveCenter(over ? over->frameGeometry().center() : area.center());
    if (area.isValid()) {
        // Whole on the caller's display.
        frame.moveRight(qMin(frame.right(), area.right()));
        frame.moveBottom(qMin(frame.bottom(), area.bottom()));
        frame.moveLeft(qMax(frame.left(), area.left()));
        frame.moveTop(qMax(frame.top(), area.top()));
    }
    move(frame.topLeft());
}

QVariant SearchDialogBase::RunModal(int resultColumn)
{
    placeOverCaller();
    // Cleared before showing, so a setCaller call lasts only one showing.
    caller_.clear();
    const int code = ShowModal(*this);
    // Any code other than Accepted, Rejected included, gives an empty value.
    return code == QDialog::Accepted ? CurrentValue(resultColumn) : QVariant();
}

int SearchDialogBase::ServerSearch()
{
    Hourglass hourglass;
    // The new condition replaces the previous one and keeps the current ordering line.
    statement_.SetCondition(SearchCondition(ComboBox1->currentText(), ComboBox2->currentText(),
                                            Word_Search->text(), CaseOption(), backend()));
    OpenStatement();
    return cds_->RecordCount();
}

void SearchDialogBase::ServerOrder(const QString& orderingLine)
{
    Hourglass hourglass;
    // SetOrdering keeps the condition line, so the new order applies to the rows of the last
    // search.
    statement_.SetOrdering(orderingLine);
    OpenStatement();
}

void SearchDialogBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // only shows started by the program reset the focus.
    if (!event->spontaneous())
        FormShow();
}

void SearchDialogBase::FormShow()
{
    if (showSearch_ && Panel1->isVisible()) {
        Word_Search->setFocus(Qt::OtherFocusReason);
        Word_Search->selectAll();
    } else if (grid_) {
        grid_->setFocus(Qt::OtherFocusReason);
    }
}

void SearchDialogBase::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter and Esc go through Click on B_OK and B_Cancela, so the buttons' own handling runs,
        // and QDialog's default key handling never sees these keys.
        guarded([this] { B_OK->Click(); });
        return;
    case Qt::Key_Escape:
        guarded([this] { B_Cancela->Click(); });
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool SearchDialogBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Word_Search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the search box searches, then moves to the grid.
            const bool ok = guarded([this] {
                if (B_Localiza->isEnabled())
                    B_Localiza->Click();
            });
            // The focus moves to the grid only when guarded reports success and the dialog is
            // still shown.
            if (ok && isVisible() && grid_)
                grid_->setFocus(Qt::TabFocusReason);
            // Returning true keeps Enter from the line edit and the dialog, even when B_Localiza
            // is disabled and no search ran.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace velta
