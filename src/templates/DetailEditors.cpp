#include "templates/DetailEditors.h"

#include "framework/CF_Global_Form7.h"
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
    // F_ModeloDocumentoDetalheArquivo. None yet.
    editors.createPlacementEditor = [](QWidget* /*owner*/) -> TCF_Global_Form7* { return nullptr; };
    editors.showPlacementEditor = [](TCF_Global_Form7& editor, const QString& /*documentPath*/) {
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
