// Pictures of the queries and parameters editor on a template with a master, a detail and a
// lookup query and their parameters, for review: runs only when VELTA_SCREENSHOT_DIR names a
// folder (scripts/screenshots/query-editor.sh sets it and runs this under a virtual display).
#include "db/Query.h"
#include "framework/data/DBGrid.h"
#include "framework/data/DBSqlEditor.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "support/Screenshots.h"
#include "support/SessionDb.h"
#include "templates/F_ModeloDocumento.h"
#include "templates/F_ModeloDocumentoDetalheSQL.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

using namespace velta;
using velta::test::saveWindow;

namespace {

using QueryEditorScreenshots = velta::test::ScreenshotTest;

// The template rows are written through an administrator connection before any session exists,
// then the shared library logs in and the screens open. The two block scopes make the
// administrator connection go out of scope before the login, and destroy the editor and the list
// before the shared search dialog and the library are released.
TEST_F(QueryEditorScreenshots, QueriesAndParametersPages)
{
    test::SessionDb database(QStringLiteral("sqlite"));
    {
        // A template of the demo's folder PEDIDOS with a master, a detail and a lookup query.
        db::Connection admin;
        configureAdminConnection(admin, database.adminUri());
        // run sends each statement with its bindings to the administrator connection; it captures
        // admin by reference, so it and the two helpers built on it are used only inside this
        // block.
        const auto run = [&](const QString& sql, const db::Bindings& b) { admin.Execute(sql, b); };
        // INSERT ... SELECT takes the folder id from the folder row whose DESCRICAO is 'PEDIDOS';
        // with no such row nothing is inserted, and the Locate of 900 further down fails.
        run(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO (ID_MODELO_DOCUMENTO, "
                           "ID_GRUPO_DOCUMENTO_PASTA, DESCRICAO, TIPO) SELECT 900, "
                           "ID_GRUPO_DOCUMENTO_PASTA, 'Pedidos por cliente', 'R' FROM "
                           "VELTA.GRUPO_DOCUMENTO_PASTA WHERE DESCRICAO = 'PEDIDOS'"),
            {});
        // A master of 0 or less binds a typed null double, so a query without a master stores NULL
        // in ID_QUERY_MASTER rather than 0; 90002 passes 90001 and so becomes the detail of
        // CLIENTE.
        const auto query = [&](double id, const char* name, const char* sql, int pesquisa, double master) {
            run(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY (ID_MODELO_DOCUMENTO_QUERY, "
                               "ID_MODELO_DOCUMENTO, NOME, PESQUISA, COMANDO_SQL, ID_QUERY_MASTER) "
                               "VALUES (:Q, 900, :N, :P, :S, :M)"),
                {{QStringLiteral("Q"), id},
                 {QStringLiteral("N"), QString::fromUtf8(name)},
                 {QStringLiteral("P"), pesquisa},
                 {QStringLiteral("S"), QString::fromUtf8(sql)},
                 {QStringLiteral("M"), master > 0 ? QVariant(master) : QVariant(QMetaType::fromType<double>())}});
        };
        // The master query: its UF filter keeps the rows listed in VELTA.CLAUSULA_IN under CHAVE =
        // 2, or every row when that key has no rows, through the NOT EXISTS branch.
        query(90001, "CLIENTE",
              "-- Clientes dos estados escolhidos no painel\n"
              "SELECT C.ID_CLIENTE, C.NOME, C.CIDADE, C.UF\n"
              "  FROM VELTA.CLIENTE C\n"
              " WHERE C.NOME LIKE :NOME\n"
              "   AND (C.UF IN (SELECT CARACTER FROM VELTA.CLAUSULA_IN WHERE CHAVE = 2)\n"
              "        OR NOT EXISTS (SELECT 1 FROM VELTA.CLAUSULA_IN WHERE CHAVE = 2))\n"
              "   AND C.CIDADE <> 'Sem cidade'\n"
              " ORDER BY C.UF, C.NOME",
              0, 0);
        // The detail query, tied to 90001 by its last argument; :ID_CLIENTE bears the name of a
        // column the master selects, and :DESDE goes through DATE().
        query(90002, "PEDIDO",
              "SELECT P.ID_PEDIDO, P.DATA_PEDIDO, P.VALOR_TOTAL * 1.0 AS \"Valor\"\n"
              "  FROM VELTA.PEDIDO P\n"
              " WHERE P.ID_CLIENTE = :ID_CLIENTE AND P.DATA_PEDIDO >= DATE(:DESDE)\n"
              " ORDER BY P.DATA_PEDIDO",
              0, 90001);
        // PESQUISA 1 marks the query that parameter UFS refers to; both columns carry the same UF
        // value under two headings.
        query(90003, "ESTADOS", "SELECT DISTINCT C.UF \"UF\", C.UF \"Estado\" FROM VELTA.CLIENTE C ORDER BY 1",
              1, 0);
        // A null initial binds a typed null string for VALOR_DEFAULT. TAMANHO is 60 for ordem 2
        // and 90 for every other. A lookup id above 0 sets PESQUISA_DESCRICAO to 1 and stores the
        // id; otherwise they are 0 and NULL.
        const auto param = [&](double id, const char* name, const char* tipo, const char* label,
                               const char* initial, int ordem, int interno, double lookup) {
            run(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO (ID_MODELO_DOCUMENTO_PARAMETRO, "
                               "ID_MODELO_DOCUMENTO, NOME, TIPO, VALOR_DEFAULT, LABEL, ORDEM, TAMANHO, "
                               "PARAMETRO_INTERNO, PESQUISA_DESCRICAO, ID_MODELO_DOCUMENTO_QUERY) "
                               "VALUES (:P, 900, :N, :T, :V, :L, :O, :W, :I, :S, :Q)"),
                {{QStringLiteral("P"), id},
                 {QStringLiteral("N"), QString::fromUtf8(name)},
                 {QStringLiteral("T"), QString::fromUtf8(tipo)},
                 {QStringLiteral("V"), initial ? QVariant(QString::fromUtf8(initial)) : QVariant(QMetaType::fromType<QString>())},
                 {QStringLiteral("L"), QString::fromUtf8(label)},
                 {QStringLiteral("O"), ordem},
                 {QStringLiteral("W"), ordem == 2 ? 60.0 : 90.0},
                 {QStringLiteral("I"), interno},
                 {QStringLiteral("S"), lookup > 0 ? 1 : 0},
                 {QStringLiteral("Q"), lookup > 0 ? QVariant(lookup) : QVariant(QMetaType::fromType<double>())}});
        };
        // ORDEM runs from 1 to 4; UFS gets width 60 and lookup query 90003, and ID_CLIENTE is the
        // only row with PARAMETRO_INTERNO 1.
        param(90011, "DESDE", "Data", "A partir de", nullptr, 1, 0, 0);
        param(90012, "UFS", "Lista de Valores", "Estados", nullptr, 2, 0, 90003);
        param(90013, "NOME", "Caracter", "Nome do cliente", "%", 3, 0, 0);
        param(90014, "ID_CLIENTE", "Numérico", "Cliente", nullptr, 4, 1, 0);
    }
    // The library is created only after the rows are written, and is deleted and its pointer reset
    // once the screens are gone.
    Global_Library = new TGlobal_Library;
    database.login(*Global_Library->DBXConnection);
    {
        TF_ModeloDocumento list;
        // The global is pointed at the list before the editor is built over it.
        F_ModeloDocumento = &list;
        list.show();
        // Locate makes template 900 the list's current row, the row the editor constructed next
        // works on.
        ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("ID_MODELO_DOCUMENTO"), 900.0));
        TF_ModeloDocumentoDetalheSQL editor(nullptr, &list);
        editor.show();
        // The editor is made the active window before focus is set, so the pictures show it
        // active.
        QApplication::setActiveWindow(&editor);
        // The master query current, its SQL in view; the focus in the grid.
        editor.cxGrid1->setFocus();
        saveWindow(editor, QStringLiteral("query-editor-queries.png"));
        // The second page is made current before cxGrid2 gets the focus, so the focus lands on a
        // visible grid.
        editor.PageControl1->setCurrentWidget(editor.TabSheet2);
        editor.cxGrid2->setFocus();
        // The parameter with a lookup query is made the current row for the second picture.
        ASSERT_TRUE(editor.CDS_ModeloDocumentoParametro->Locate(QStringLiteral("NOME"), QStringLiteral("UFS")));
        saveWindow(editor, QStringLiteral("query-editor-parameters.png"));
    }
    // The shared search dialog is released while the library still exists, before it is deleted.
    ReleaseSharedSearchDialog();
    delete Global_Library;
    Global_Library = nullptr;
}

} // namespace
