#pragma once
// The two editors the template detail screen opens over the list's current template:
//
// - the queries and parameters editor (TF_ModeloDocumentoDetalheSQL): made when
//   "Consulta S&QL" is pressed, owned by the detail screen, shown modally and released when it
//   closes;
// - the field placement editor (TF_ModeloDocumentoDetalheArquivo): made once when the detail
//   screen is created, owned by it and not shown; "A&brir Arquivo" on a document template
//   writes the stored document to a file and shows the editor on that file, not modally.
//
// The detail screen reaches them only through these functions, so an editor plugs in by
// filling builtInDetailEditors() (DetailEditors.cpp). A function that yields no editor leaves
// its button without an editor to open.
#include <QString>
#include <functional>

class QWidget;

namespace velta {

class TCF_Global_Form7;

struct DetailEditors {
    // A new queries and parameters editor owned by `owner` (the detail screen), or nullptr.
    std::function<TCF_Global_Form7*(QWidget* owner)> createQueryEditor;
    // A new field placement editor owned by `owner`, not shown, or nullptr.
    std::function<TCF_Global_Form7*(QWidget* owner)> createPlacementEditor;
    // Gives the placement editor the path of the document to edit and shows it, not modally.
    std::function<void(TCF_Global_Form7& editor, const QString& documentPath)> showPlacementEditor;
};

// The editors of the module.
DetailEditors builtInDetailEditors();

// The editors in force: the module's own unless others were installed.
const DetailEditors& detailEditors();
// Installs `editors` (tests, tools) and returns the ones they replace.
DetailEditors setDetailEditors(DetailEditors editors);

} // namespace velta
