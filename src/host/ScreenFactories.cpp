// The module's screens, one factory each. A screen's folder provides the class; its factory
// is added here, the one place that knows every screen:
//
//   case Screen::GrupoDocumento:
//       return [](QWidget* owner) -> QDialog* {
//           F_GrupoDocumento = new TF_GrupoDocumento(owner);
//           return F_GrupoDocumento;
//       };
#include "host/Screens.h"

#include "groups/F_GrupoDocumento.h"
#include "printing/F_ImprimeDocumento.h"
#include "templates/F_ModeloDocumento.h"

namespace velta::host {

ScreenFactory builtInScreenFactory(Screen screen)
{
    switch (screen) {
    case Screen::ImprimeDocumento:
        return [](QWidget* owner) -> QDialog* {
            F_ImprimeDocumento = new TF_ImprimeDocumento(owner);
            return F_ImprimeDocumento;
        };
    case Screen::GrupoDocumento:
        return [](QWidget* owner) -> QDialog* {
            F_GrupoDocumento = new TF_GrupoDocumento(owner);
            return F_GrupoDocumento;
        };
    case Screen::ModeloDocumento:
        return [](QWidget* owner) -> QDialog* {
            F_ModeloDocumento = new TF_ModeloDocumento(owner);
            return F_ModeloDocumento;
        };
    }
    return {};
}

} // namespace velta::host
