/* A minimal host in C: loads the module, hands it the connection parameters and releases it.
 * It has no Qt application object, so the module makes its own. */
#include "veltadocs.h"

#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY DATABASE\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    VeltaDBSyncFn dbSync = (VeltaDBSyncFn)dlsym(module, "DBSync");
    VeltaLibExitFn libExit = (VeltaLibExitFn)dlsym(module, "LibExit");
    VeltaSetEmpresaFn setEmpresa = (VeltaSetEmpresaFn)dlsym(module, "SetEmpresa");
    VeltaScreenFn screens[3] = {(VeltaScreenFn)dlsym(module, "Ex_F_ModeloDocumento"),
                                (VeltaScreenFn)dlsym(module, "Ex_F_ImprimeDocumento"),
                                (VeltaScreenFn)dlsym(module, "Ex_F_GrupoDocumento")};
    if (!dbSync || !libExit || !setEmpresa || !screens[0] || !screens[1] || !screens[2]) {
        fprintf(stderr, "missing export\n");
        return 1;
    }
    char params[4096];
    snprintf(params, sizeof params,
             "server name=%s\r\nUSER NAME=NOBODY\r\nPASSWORD=x\r\nDEFAULT COMPANY=12\r\n", argv[2]);
    dbSync(0, 0, params);
    dbSync(0, 0, params); /* the module's objects are made once */
    libExit();
    if (dlclose(module) != 0) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    printf("module released\n");
    return 0;
}
