#pragma once
// The base of the list screens: the data chain of the listed table, the new / edit / delete /
// print commands enabled from the row count and the user's permission flags, the printed
// list, and refused rows handed to the update-error dialog.
#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "db/Provider.h"
#include "framework/CF_Global_Form7.h"
#include "framework/GridPrinter.h"

#include <QVariant>
#include <functional>

class QMenu;

namespace velta {

// The server's answer to the permission query: one value per flag, null when the server
// function returned nothing. Only the integer value 1 forbids.
struct ScreenPermissions {
    QVariant noInsert, noUpdate, noDelete;
};
// Reads the permission flags of the session user (the catalogue's ScreenPermissions).
ScreenPermissions readScreenPermissions(db::Connection& conn);

class TCF_EntryGrid7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    // The chain reads and writes through `connection`, by default the session's DBXConnection.
    explicit TCF_EntryGrid7(QWidget* parent = nullptr, db::Connection* connection = nullptr);
    ~TCF_EntryGrid7() override;

    CommandButton* B_Novo = nullptr;
    CommandButton* B_Altera = nullptr;
    CommandButton* B_Exclui = nullptr;
    QFrame* Template_Separator2 = nullptr;
    CommandButton* B_Localiza = nullptr;
    CommandButton* B_Print = nullptr;
    QFrame* Template_Separator3 = nullptr;
    CommandButton* B_Sair = nullptr;

    QMenu* Main_PopupMenu = nullptr;
    MenuItem* Novo1 = nullptr;
    MenuItem* Altera1 = nullptr;
    MenuItem* Exclui1 = nullptr;
    MenuItem* Localizar = nullptr;
    MenuItem* LimparFiltro = nullptr;
    MenuItem* Imprime1 = nullptr;
    MenuItem* Sair1 = nullptr;

    db::SqlQuery* Main_QRY = nullptr;
    db::Provider* Main_DSP = nullptr;
    db::ClientDataSet* Main_CDS = nullptr;
    db::DataSource* Main_DTS = nullptr;
    GridPrinter* PrintGrid = nullptr;

    // The permission query; replaceable (tests, hosts without the server functions).
    std::function<ScreenPermissions(db::Connection&)> PermissionQuery = readScreenPermissions;

    bool NoInsert() const { return noInsert_; }
    bool NoUpdate() const { return noUpdate_; }
    bool NoDelete() const { return noDelete_; }

    void FormShow(QObject* Sender);
    void UpdateButtons();
    void Main_CDSAfterOpen(db::ClientDataSet* DataSet);
    void Main_CDSAfterPost(db::ClientDataSet* DataSet);
    void Main_CDSAfterDelete(db::ClientDataSet* DataSet);
    void Main_CDSReconcileError(db::ClientDataSet* DataSet, const db::UpdateError& E,
                                db::UpdateKind UpdateKind, db::ReconcileAction& Action);
    void B_PrintClick(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void Novo1Click(QObject* /*Sender*/) { B_Novo->Click(); }
    void Altera1Click(QObject* /*Sender*/) { B_Altera->Click(); }
    void Exclui1Click(QObject* /*Sender*/) { B_Exclui->Click(); }
    void Imprime1Click(QObject* /*Sender*/) { B_Print->Click(); }
    void Sair1Click(QObject* /*Sender*/) { B_Sair->Click(); }

protected:
    // Gives the screen's data grids the shared grid style sheet `Default` before they are
    // first shown (a grid the screen styled itself keeps its styling).
    void showEvent(QShowEvent* event) override;

private:
    bool noInsert_ = false;
    bool noUpdate_ = false;
    bool noDelete_ = false;
};

} // namespace velta
