#pragma once
// A small list screen and detail screen built on the framework over a test table, on a
// fresh database of each backend.
#include "db/Connection.h"
#include "db/DataSource.h"
#include "framework/CF_DetailGrid7.h"
#include "framework/CF_EntryGrid7.h"
#include "framework/data/DataAware.h"
#include "framework/data/DataSetModel.h"
#include "framework/vlDataControl.h"

#include <QTableView>
#include <memory>

namespace velta::test {

// A database holding TESTE_FW (ID_TESTE, NOME other than 'PROIBIDO', VALOR) with rows 1 ALFA, 2 BETA, 3 GAMA and
// TESTE_FILHO, whose row references row 3 (so row 3 cannot be deleted).
struct TestDatabase {
    explicit TestDatabase(const QString& backend);
    ~TestDatabase();
    // A new connection to the same database (a second user).
    std::unique_ptr<db::Connection> connect() const;
    // The value of one column of TESTE_FW's row, read on a connection of its own.
    QVariant valueOf(double id, const QString& column) const;
    int rowCount() const;

    QString backend;
    QString uri;
    QString schema; // PostgreSQL: the schema made for this database
    std::unique_ptr<db::Connection> conn;
};

class TF_TesteDetalhe : public TCF_DetailGrid7 {
    Q_OBJECT
public:
    explicit TF_TesteDetalhe(QWidget* parent = nullptr);
    data::DBText* DBTextID_TESTE = nullptr;
    data::DBEdit* DBEditNOME = nullptr;
    data::DBEdit* DBEditVALOR = nullptr;
    QStringList log; // "show" per run of the show handler, "grava" per own B_Grava handler
    static db::DataSource* source; // the list's Main_DTS, set by the list screen
};

class TF_Teste : public TCF_EntryGrid7 {
    Q_OBJECT
public:
    TF_Teste(db::Connection* conn, ScreenPermissions permissions = {});
    QTableView* cxGrid1 = nullptr;
    data::DataSetModel* model = nullptr;
    TvlDataControl* vlDataControl1 = nullptr;
    ScreenPermissions permissions;
    QStringList log; // own handlers of the list's buttons
    TF_TesteDetalhe* detail() const { return static_cast<TF_TesteDetalhe*>(vlDataControl1->DetailForm()); }
    static double nextId;
};

} // namespace velta::test
