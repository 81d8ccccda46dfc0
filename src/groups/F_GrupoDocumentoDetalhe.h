#pragma once
// The group detail: the description of the list's current group (the header edits the list's
// row directly), its folders and its authorised users. Folder and user rows are written to the
// database one by one as they are posted and deleted; the group is saved before its first
// folder or user.
#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "db/Provider.h"
#include "framework/CF_DetailGrid7.h"
#include "framework/vlDataControl.h"

#include <QPointer>
#include <functional>

class QLabel;
class QMenu;
class QTabWidget;

namespace velta {

namespace data {
class DBEdit;
class DBGrid;
class DBText;
}

class TF_GrupoDocumento;

class TF_GrupoDocumentoDetalhe : public TCF_DetailGrid7 {
    Q_OBJECT
public:
    // `parent` is the list screen when the list's binding creates it; otherwise the screen
    // works on F_GrupoDocumento.
    explicit TF_GrupoDocumentoDetalhe(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    data::DBText* DBTextID_GRUPO_DOCUMENTO = nullptr;
    QLabel* Label2 = nullptr;
    data::DBEdit* DBEditDESCRICAO = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    data::DBGrid* cxGrid1 = nullptr;
    QFrame* Panel2 = nullptr;
    CommandButton* b_adiciona = nullptr;
    CommandButton* b_exclui = nullptr;
    QWidget* TabSheet2 = nullptr;
    data::DBGrid* cxGrid2 = nullptr;
    QFrame* Panel3 = nullptr;
    CommandButton* b_adicionausuario = nullptr;
    CommandButton* b_excluiusuario = nullptr;

    QMenu* Child_PopupMenu1 = nullptr;
    MenuItem* MenuItem1 = nullptr;
    MenuItem* MenuItem2 = nullptr;
    MenuItem* MenuItem3 = nullptr;

    db::SqlQuery* Q_GrupoDocumentoPasta = nullptr;
    db::Provider* DSP_GrupoDocumentoPasta = nullptr;
    db::ClientDataSet* CDS_GrupoDocumentoPasta = nullptr;
    db::DataSource* DS_GrupoDocumentoPasta = nullptr;
    db::SqlQuery* Q_GrupoDocumentoUsuario = nullptr;
    db::Provider* DSP_GrupoDocumentoUsuario = nullptr;
    db::ClientDataSet* CDS_GrupoDocumentoUsuario = nullptr;
    db::DataSource* DS_GrupoDocumentoUsuario = nullptr;

    TvlDataControl* GrupoDocumentoPasta_DataControl = nullptr;
    TvlDataControl* vlDataControl2 = nullptr;

    // The list screen whose current group this screen edits.
    TF_GrupoDocumento* List() const { return list_; }

    // The search for a user to add: given the statement that lists the users not yet in the
    // group, returns the chosen name, or an empty value when the search was cancelled. By
    // default the shared search dialog F_PesquisaGlobal7.
    std::function<QVariant(const QString& sql)> UserSearch;
    // The statement the user search runs for a group.
    QString AbsentUsersSql(double groupId) const;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void CDS_GrupoDocumentoPastaAfterInsert(db::ClientDataSet* DataSet);
    void CDS_GrupoDocumentoPastaBeforePost(db::ClientDataSet* DataSet);
    void CDS_GrupoDocumentoPastaAfterPost(db::ClientDataSet* DataSet);
    void CDS_GrupoDocumentoUsuarioAfterInsert(db::ClientDataSet* DataSet);
    void CDS_GrupoDocumentoUsuarioBeforePost(db::ClientDataSet* DataSet);
    void CDS_GrupoDocumentoUsuarioAfterPost(db::ClientDataSet* DataSet);
    void B_GravaClick(QObject* Sender);
    void b_adicionaClick(QObject* Sender);
    void b_adicionausuarioClick(QObject* Sender);
    void AdicionaClick(QObject* Sender);
    void Exclui1Click(QObject* Sender);
    void MenuItem1Click(QObject* Sender);
    void MenuItem3Click(QObject* Sender);

private:
    db::Connection* connection() const;
    // Posts and applies the list's group row when it has unsaved changes.
    void SaveGroupFirst();
    void ReopenChild(db::ClientDataSet* DataSet);
    QPointer<TF_GrupoDocumento> list_;
};

} // namespace velta
