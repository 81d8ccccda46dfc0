// Pictures of the template screens on the demo database for review: runs only when
// VELTA_SCREENSHOT_DIR names a folder (scripts/screenshots/templates.sh sets it and runs this
// under a virtual display).
#include "db/Connection.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "support/Screenshots.h"
#include "support/SessionDb.h"
#include "templates/F_ModeloDocumento.h"
#include "templates/F_ModeloDocumentoDetalhe.h"

#include <QPushButton>

using namespace velta;
using velta::test::saveScreen;
using velta::test::saveWindow;

namespace {

using TemplateScreenshots = velta::test::ScreenshotTest;

// The list of `user`, then its detail on each of `templates` (description -> picture name).
void photograph(const test::SessionDb& database, const QString& user, const QString& password,
                const QList<std::pair<QString, QString>>& templates, const QString& listPicture)
{
    // Each call creates its own library and logs it in as the given user, so the list and details
    // open in that user's session.
    Global_Library = new TGlobal_Library;
    database.login(*Global_Library->DBXConnection, user, password);
    {
        TF_ModeloDocumento list;
        F_ModeloDocumento = &list;
        list.show();
        // An empty listPicture skips the list picture, and with it the Locate of 'Pedidos do
        // cliente'; the second user's run passes QString().
        if (!listPicture.isEmpty()) {
            ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("Pedidos do cliente")));
            saveWindow(list, listPicture);
        }
        for (const auto& [description, picture] : templates) {
            // Each description must be found in this user's list; a failing ASSERT returns from
            // photograph itself, with the description in the message.
            ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), description))
                << description.toStdString();
            // A ScriptedModal for each template: the detail that B_Altera opens runs the scripted
            // step instead of waiting, which saves the picture and then closes the detail with
            // B_Sair.
            ScriptedModal modal;
            // The init-capture copies the picture name into the lambda.
            modal.then([picture = picture](QDialog& dlg) {
                saveWindow(dlg, picture);
                static_cast<TF_ModeloDocumentoDetalhe&>(dlg).B_Sair->click();
            });
            list.B_Altera->Click();
        }
    }
    ReleaseSharedSearchDialog();
    delete Global_Library;
    Global_Library = nullptr;
}

// A template is inserted for the second user, both users' lists and details are photographed, then
// the designer is opened from a detail.
TEST_F(TemplateScreenshots, ListDetailsAndDesigner)
{
    test::SessionDb database(QStringLiteral("sqlite"));
    {
        // A document template BRUNO may open, in a folder of COMERCIAL.
        db::Connection admin;
        configureAdminConnection(admin, database.adminUri());
        // The folder id comes from the row described as PROPOSTAS, and MODELO is inserted as NULL.
        admin.Execute(QStringLiteral(
            "INSERT INTO VELTA.MODELO_DOCUMENTO (ID_MODELO_DOCUMENTO, ID_GRUPO_DOCUMENTO_PASTA, "
            "DESCRICAO, TIPO, NOME_ARQUIVO, MODELO) SELECT 900, ID_GRUPO_DOCUMENTO_PASTA, "
            "'PROPOSTA COMERCIAL', 'D', 'proposta.odt', NULL FROM VELTA.GRUPO_DOCUMENTO_PASTA "
            "WHERE DESCRICAO = 'PROPOSTAS'"));
    }
    // Only the first user's run takes the list picture.
    photograph(database, QStringLiteral("ANA"), QStringLiteral("ana"),
               {{QStringLiteral("Faturamento por estado"), QStringLiteral("templates-detail-report-admin.png")},
                {QStringLiteral("Contrato de fornecimento"), QStringLiteral("templates-detail-document-admin.png")}},
               QStringLiteral("templates-list.png"));
    photograph(database, QStringLiteral("BRUNO"), QStringLiteral("bruno"),
               {{QStringLiteral("Clientes e pedidos"), QStringLiteral("templates-detail-report-user.png")},
                {QStringLiteral("PROPOSTA COMERCIAL"), QStringLiteral("templates-detail-document-user.png")}},
               QString());

    // The designer opened from the detail of the demo master/detail report.
    Global_Library = new TGlobal_Library;
    // This login passes no user or password, so login's defaults apply.
    database.login(*Global_Library->DBXConnection);
    {
        TF_ModeloDocumento list;
        F_ModeloDocumento = &list;
        list.show();
        ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("Clientes e pedidos")));
        // The steps run in order: the first for the detail, the second for the designer that
        // B_AbrirArquivo opens from inside it; B_Sair runs only after the designer's step returns.
        ScriptedModal modal;
        modal.then([](QDialog& dlg) {
            auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
            d.show();
            d.B_AbrirArquivo->click();
            d.B_Sair->click();
        });
        modal.then([](QDialog& designer) {
            designer.show();
            // saveScreen captures the whole screen rather than the one window.
            saveScreen(QStringLiteral("templates-designer.png"));
            // reject closes the designer, so the detail's step can go on to B_Sair.
            designer.reject();
        });
        list.B_Altera->Click();
    }
    ReleaseSharedSearchDialog();
    delete Global_Library;
    Global_Library = nullptr;
}

} // namespace
