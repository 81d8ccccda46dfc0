/* Velta Documentos: the functions a host calls in libveltadocs.so.
 *
 * Plain C, so a host written in C or any language with a C foreign-function interface can
 * include it. The host loads the library (dlopen) and calls, in this order:
 *
 *   1. DBSync, before anything else: hands over the connection parameters;
 *   2. SetEmpresa, whenever the current company changes (optional);
 *   3. Ex_F_ModeloDocumento, Ex_F_ImprimeDocumento, Ex_F_GrupoDocumento, any number of times;
 *   4. LibExit, as the last call before unloading the library.
 *
 * Every function returns normally: an error is shown to the user by the module and never
 * reaches the host. All calls come from the host's user-interface thread. When the host has
 * no Qt application object of its own, the module makes one on the first call.
 */
#ifndef VELTADOCS_H
#define VELTADOCS_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(VELTADOCS_BUILDING)
#define VELTADOCS_API __attribute__((visibility("default")))
#else
#define VELTADOCS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The document-template list, "Modelos de Documento". The first argument is ignored.
 * Modal: wait until the user closes the screen; otherwise return at once. */
VELTADOCS_API void Ex_F_ModeloDocumento(int32_t Unused, bool Modal);
/* The document-printing screen, "Impressão de Documentos". */
VELTADOCS_API void Ex_F_ImprimeDocumento(int32_t Unused, bool Modal);
/* The document-group list, "Grupos de Documento". */
VELTADOCS_API void Ex_F_GrupoDocumento(int32_t Unused, bool Modal);
/* Makes Empresa the current company of the database session. */
VELTADOCS_API void SetEmpresa(double Empresa);
/* Copies the host's connection parameters into the module's connection. HostParams is UTF-8
 * text with one NAME=VALUE per line (LF or CRLF); names are compared without regard to case:
 *   SERVER NAME      a SQLite file path (or sqlite:PATH), or postgresql://host[:port]/dbname
 *   USER NAME        the database user
 *   PASSWORD         the user's password
 *   DEFAULT COMPANY  the company code the session starts with after every connect
 *   ROLE PASSWORD    optional; the password of the module's database roles
 *   SQL CHECK TIMEOUT optional; milliseconds a template query may run when its SQL is
 *                    checked in the template editor (default 15000)
 * A name that is missing or has an empty value removes the setting. The text is read during
 * the call only. The first two arguments are ignored. Takes effect at the next connect. */
VELTADOCS_API void DBSync(int32_t Unused1, int32_t Unused2, const char* HostParams);
/* Releases the module's session; no other function may be called afterwards. */
VELTADOCS_API void LibExit(void);

/* Pointer types for hosts that resolve the functions with dlsym. */
typedef void (*VeltaScreenFn)(int32_t, bool);
typedef void (*VeltaSetEmpresaFn)(double);
typedef void (*VeltaDBSyncFn)(int32_t, int32_t, const char*);
typedef void (*VeltaLibExitFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* VELTADOCS_H */
