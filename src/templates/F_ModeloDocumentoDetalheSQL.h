#pragma once
// The queries and parameters editor of one template (the template list's current template):
// the template's named SQL queries (data queries, chained master to detail, and lookup
// queries) and its typed parameters, each row written to the database as soon as it is posted
// or deleted; and the check of a query's SQL against the parameter list (validaSql), run on
// request and on every attempt to close: the screen closes only when every stored query of the
// template passes.
//
// The check runs the query through checkQuery (session/SafeQueryCheck.h): one query only,
// in a read-only transaction that is rolled back, within a time bound, at most one row.
#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "db/Provider.h"
#include "framework/CF_Global_Form7.h"
#include "framework/vlDataControl.h"

#include <QPointer>

class QGroupBox;
class QTabWidget;

namespace velta {

namespace data {
class DBGrid;
class DBSqlEditor;
struct GridCellStyle;
}

class TF_ModeloDocumento;

class TF_ModeloDocumentoDetalheSQL : public TCF_Dialog_Form7 {
    Q_OBJECT
public:
    // The editor of `list`'s current template (F_ModeloDocumento when none is given).
    explicit TF_ModeloDocumentoDetalheSQL(QWidget* parent = nullptr, TF_ModeloDocumento* list = nullptr);
    ~TF_ModeloDocumentoDetalheSQL() override;

    // The texts of the parameter kinds, in the order the drop-down offers them.
    static QStringList ParameterKinds();
    // The invitation of the grids' new-row line.
    static QString NewRowText();

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    // The query grid; cxGrid1DBTableView1 is its view (the same widget).
    data::DBGrid* cxGrid1 = nullptr;
    data::DBGrid* cxGrid1DBTableView1 = nullptr;
    CommandButton* b_Adiciona = nullptr;
    CommandButton* b_Exclui = nullptr;
    CommandButton* b_ValidaSQL = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    data::DBSqlEditor* MemoSql = nullptr;
    QWidget* TabSheet2 = nullptr;
    // The parameter grid; cxGrid2DBTableView1 is its view (the same widget).
    data::DBGrid* cxGrid2 = nullptr;
    data::DBGrid* cxGrid2DBTableView1 = nullptr;
    CommandButton* B_Adiciona1 = nullptr;
    CommandButton* B_Exclui1 = nullptr;

    db::SqlQuery* Q_ModeloDocumentoQuery = nullptr;
    db::Provider* DSP_ModeloDocumentoQuery = nullptr;
    db::ClientDataSet* CDS_ModeloDocumentoQuery = nullptr;
    db::DataSource* DS_ModeloDocumentoQuery = nullptr;
    db::SqlQuery* Q_ModeloDocumentoParametro = nullptr;
    db::Provider* DSP_ModeloDocumentoParametro = nullptr;
    db::ClientDataSet* CDS_ModeloDocumentoParametro = nullptr;
    db::DataSource* DS_ModeloDocumentoParametro = nullptr;
    db::SqlQuery* Q_Pesquisa = nullptr;
    db::Provider* DSP_Pesquisa = nullptr;
    db::ClientDataSet* CDS_Pesquisa = nullptr;
    db::DataSource* DS_Pesquisa = nullptr;
    db::SqlQuery* Q_QueryMaster = nullptr;
    db::Provider* DSP_QueryMaster = nullptr;
    db::ClientDataSet* CDS_QueryMaster = nullptr;
    db::DataSource* DS_QueryMaster = nullptr;
    // The statement under test: its text and its parameters, one per ":NAME".
    db::SqlQuery* qryTesteSql = nullptr;

    TvlDataControl* ModeloDocumentoQueryDataControl = nullptr;
    TvlDataControl* vlDataControl1 = nullptr;

    // The list screen whose current template this editor edits.
    TF_ModeloDocumento* List() const;
    double CurrentTemplateId() const;

    // Why the last validaSql returned false: the database's own error text, or the reason the
    // statement was not run (empty after a statement that opened).
    const QString& LastCheckError() const { return lastCheckError_; }
    // The column names the last statement that opened gave.
    const QStringList& LastCheckColumns() const { return lastCheckColumns_; }

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender, CloseAction& Action);
    void B_OKClick(QObject* Sender);
    void PageControl1Change(QObject* Sender);
    void CDS_ModeloDocumentoQueryAfterInsert(db::ClientDataSet* DataSet);
    void CDS_ModeloDocumentoQueryAfterPost(db::ClientDataSet* DataSet);
    void CDS_ModeloDocumentoQueryAfterDelete(db::ClientDataSet* DataSet);
    void CDS_ModeloDocumentoParametroAfterInsert(db::ClientDataSet* DataSet);
    void CDS_ModeloDocumentoParametroAfterPost(db::ClientDataSet* DataSet);
    void CDS_ModeloDocumentoParametroAfterDelete(db::ClientDataSet* DataSet);
    void CDS_ModeloDocumentoParametroAfterScroll(db::ClientDataSet* DataSet);
    void cxGrid2DBTableView1PESQUISA_DESCRICAOPropertiesChange(QObject* Sender);
    void b_AdicionaClick(QObject* Sender);
    void B_Adiciona1Click(QObject* Sender);
    void b_ValidaSQLClick(QObject* Sender);
    void MemoSqlEnter(QObject* Sender);
    void MemoSqlExit(QObject* Sender);

    // True when `Sql`, its markers filled from the parameter list, opens on the database.
    bool validaSql(const QString& Sql);

private:
    db::Connection* connection() const;
    void reopen(db::ClientDataSet* DataSet);
    // Saves the row of a list that is being written (the after-post handler applies it).
    void saveRow(data::DBGrid* grid, db::ClientDataSet* DataSet);
    // Applies a list's changes; rows the database refuses are shown and stay pending.
    void applyChanges(db::ClientDataSet* DataSet);
    // Locks (with cxStyle4) or unlocks the lookup-query column.
    void setLookupColumnLocked(bool locked);
    void loadCompletionNames();

    QPointer<TF_ModeloDocumento> list_;
    QString lastCheckError_;
    QStringList lastCheckColumns_;
    bool namesLoaded_ = false;
};

} // namespace velta
