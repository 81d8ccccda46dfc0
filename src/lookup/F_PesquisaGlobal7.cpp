/*
 * TF_PesquisaGlobal7 is the grid search dialog that always searches on the server. Open hands the
 * statement to the base class and fills the search panel with the dataset's field names. It then
 * runs the dialog modally and closes the rows on every exit. A column click reorders on the server
 * by that one field, and a search with exactly one match confirms it at once. One shared instance,
 * kept in F_PesquisaGlobal7, is created once and released explicitly.
 */
#include "lookup/F_PesquisaGlobal7.h"

#include "framework/DialogService.h"
#include "framework/data/DataSetModel.h"
#include "session/Global_Library.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <QTableView>

namespace velta {

TF_PesquisaGlobal7::TF_PesquisaGlobal7(QWidget* parent)
    : SearchDialogBase(QStringLiteral("F_PesquisaGlobal7"), parent, false)
{
    setWindowTitle(tr("Pesquisa "));
    query_->setObjectName(QStringLiteral("query"));
    dsp_->setObjectName(QStringLiteral("dspMain"));
    cds_->setObjectName(QStringLiteral("cdsMain"));
    dts_->setObjectName(QStringLiteral("dtsMain"));

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->verticalHeader()->setMinimumWidth(12); // as wide as its row numbers need
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The same bold font is reused for the grid style's header below.
    QFont bold = DBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    DBGrid1->horizontalHeader()->setFont(bold);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    model_ = new data::DataSetModel(dts_, this);
    DBGrid1->setModel(model_);
    // The session's default grid style is applied only when the session object exists; without it
    // the grid keeps Qt's default look.
    if (Global_Library) {
        data::DataGridStyle style = data::gridStyleFrom(Global_Library->Default());
        style.Header.font = bold;
        model_->setGridStyle(style);
        model_->applyTo(DBGrid1);
    }
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { guarded([&] { DBGrid1TitleClick(section); }); });
    setGrid(DBGrid1, model_);
    resize(560, 420);
}

QVariant TF_PesquisaGlobal7::Open(const QString& sql, int resultColumn, int defaultColumn,
                                  int operatorPosition, bool showSearch,
                                  const QString& orderColumn)
{
    NewRows();
    statement_.Reset(sql, orderColumn);
    OpenStatement();
    PrepareSearch(showSearch, cds_->FieldNames(), defaultColumn, operatorPosition);
    // The rows are closed after RunModal on every exit: accept, cancel or an exception.
    auto closeRows = qScopeGuard([this] { cds_->Close(); });
    return RunModal(resultColumn);
}

void TF_PesquisaGlobal7::cdsMainAfterOpen(db::ClientDataSet* DataSet)
{
    bool hidden = false;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        db::Field& f = DataSet->FieldAt(i);
        // Every visible column named ROWID, compared in upper case, is hidden from the grid.
        if (f.Visible() && f.FieldName().toUpper() == QLatin1String("ROWID")) {
            f.setVisible(false);
            hidden = true;
        }
    }
    // The controls are refreshed only when a column was actually hidden.
    if (hidden) {
        // The grid takes its columns again.
        DataSet->DisableControls();
        DataSet->EnableControls();
    }
    DBGrid1->resizeColumnsToContents();
}

void TF_PesquisaGlobal7::B_LocalizaClick(QObject*)
{
    // One match is confirmed as if OK were pressed, several matches move to the first row, and no
    // match changes nothing.
    const int found = ServerSearch();
    if (found == 1)
        B_OKClick(this);
    else if (found > 1)
        cds_->First();
}

void TF_PesquisaGlobal7::DBGrid1TitleClick(int column)
{
    const int field = model_->fieldIndexOf(column);
    if (field < 0)
        return;
    // A single key that replaces any previous order; unlike TF_PesquisaGlobal5, clicking again
    // does not flip the direction.
    ServerOrder(OrderByLine(cds_->FieldAt(field).FieldName()));
}

void CreateSharedSearchDialog(QWidget* owner)
{
    // Created only on the first call; owners passed to later calls are ignored.
    if (!F_PesquisaGlobal7)
        F_PesquisaGlobal7 = new TF_PesquisaGlobal7(owner);
}

void ReleaseSharedSearchDialog()
{
    delete F_PesquisaGlobal7;
    // Reset so that a later CreateSharedSearchDialog builds a new instance.
    F_PesquisaGlobal7 = nullptr;
}

} // namespace velta
