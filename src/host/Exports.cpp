// The module's exported functions: C linkage, and nothing else leaves the library. Each runs
// its body through RunExport, so an error is shown to the user and never reaches the host.
#define VELTADOCS_BUILDING
#include "host/veltadocs.h"

#include "host/Module.h"
#include "host/Session.h"
#include "host/Screens.h"

#include <QString>

using velta::host::RunExport;
using velta::host::Screen;

extern "C" {

VELTADOCS_API void Ex_F_ModeloDocumento(int32_t, bool Modal)
{
    RunExport([Modal] { velta::host::OpenScreen(Screen::ModeloDocumento, Modal); });
}

VELTADOCS_API void Ex_F_ImprimeDocumento(int32_t, bool Modal)
{
    RunExport([Modal] { velta::host::OpenScreen(Screen::ImprimeDocumento, Modal); });
}

VELTADOCS_API void Ex_F_GrupoDocumento(int32_t, bool Modal)
{
    RunExport([Modal] { velta::host::OpenScreen(Screen::GrupoDocumento, Modal); });
}

VELTADOCS_API void SetEmpresa(double Empresa)
{
    RunExport([Empresa] { velta::host::SetEmpresa(Empresa); });
}

VELTADOCS_API void DBSync(int32_t, int32_t, const char* HostParams)
{
    // The host's text is read here, during the call, and not kept.
    const QString text = QString::fromUtf8(HostParams ? HostParams : "");
    RunExport([&text] { velta::host::DBSync(text); });
}

VELTADOCS_API void LibExit(void)
{
    RunExport([] { velta::host::LibExit(); }, false);
}

} // extern "C"
