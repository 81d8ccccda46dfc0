/*
 * Both calls act on the main connection of Global_Library. DBSync merges the host's parameters
 * into it and registers the password values as secrets. SetEmpresa runs the connection's
 * set-company statement with the code bound.
 */
#include "host/Session.h"

#include "db/Query.h"
#include "host/HostParams.h"
#include "host/Module.h"
#include "session/Global_Library.h"
#include "session/Statements.h"

namespace velta::host {

void DBSync(const QString& hostParams)
{
    ModuleWindow();
    db::Connection& connection = *Global_Library->DBXConnection;
    ApplyHostParams(db::ParamList::fromText(hostParams), connection.Params());
    // Checked after the merge, so the values that are registered are the ones now in force; empty
    // values are skipped.
    for (const char* secret : {"PASSWORD", "ROLE PASSWORD"}) {
        const QString value = connection.Params().value(QLatin1String(secret));
        if (!value.isEmpty())
            connection.addSecret(value);
    }
}

void SetEmpresa(double code)
{
    db::Connection& connection = *Global_Library->DBXConnection;
    db::Query command(connection, sqlOf(Stmt::SetEmpresa, connection));
    command.bind(QStringLiteral("empresa"), code);
    command.Execute();
}

} // namespace velta::host
