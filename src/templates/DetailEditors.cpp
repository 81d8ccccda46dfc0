#include "templates/DetailEditors.h"

#include "framework/CF_Global_Form7.h"
#include "templates/F_ModeloDocumentoDetalheArquivo.h"
#include "templates/F_ModeloDocumentoDetalheSQL.h"

namespace velta {

DetailEditors builtInDetailEditors()
{
    DetailEditors editors;
    // The queries and parameters editor: TF_ModeloDocumentoDetalheSQL, stored in
    // F_ModeloDocumentoDetalheSQL.
    editors.createQueryEditor = [](QWidget* owner) -> TCF_Global_Form7* {
        return new TF_ModeloDocumentoDetalheSQL(owner);
    };
    // The field placement editor: TF_ModeloDocumentoDetalheArquivo, stored in
    // F_ModeloDocumentoDetalheArquivo.
    editors.createPlacementEditor = [](QWidget* owner) -> TCF_Global_Form7* {
        return new TF_ModeloDocumentoDetalheArquivo(owner);
    };
    editors.showPlacementEditor = [](TCF_Global_Form7& editor, const QString& documentPath) {
        if (editor.isVisible()) { // already working on the document: brought to the front
            editor.raise();
            editor.activateWindow();
            return;
        }
        if (auto* arquivo = qobject_cast<TF_ModeloDocumentoDetalheArquivo*>(&editor))
            arquivo->setDocumentPath(documentPath);
        editor.show();
    };
    return editors;
}

namespace {
DetailEditors& installed()
{
    static DetailEditors editors = builtInDetailEditors();
    return editors;
}
} // namespace

const DetailEditors& detailEditors()
{
    return installed();
}

DetailEditors setDetailEditors(DetailEditors editors)
{
    DetailEditors previous = installed();
    installed() = std::move(editors);
    return previous;
}

} // namespace velta
