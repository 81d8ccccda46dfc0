/*
 * Copies selected host parameters into the connection's list by name, using a fixed table of host
 * name and connection name pairs. Every pair is applied on each call, so setOrRemove receives the
 * host's value for each, missing or not, and entries outside the table stay as they are.
 */
#include "host/HostParams.h"

#include <QLatin1StringView>
#include <utility>

namespace velta::host {

void ApplyHostParams(const db::ParamList& host, db::ParamList& connection)
{
    static const std::pair<QLatin1StringView, QLatin1StringView> mapping[] = {
        {QLatin1StringView("SERVER NAME"), QLatin1StringView("DataBase")},
        {QLatin1StringView("USER NAME"), QLatin1StringView("User_Name")},
        {QLatin1StringView("PASSWORD"), QLatin1StringView("PASSWORD")},
        {QLatin1StringView("DEFAULT COMPANY"), QLatin1StringView("DEFAULT COMPANY")},
        {QLatin1StringView("ROLE PASSWORD"), QLatin1StringView("ROLE PASSWORD")},
        {QLatin1StringView("SQL CHECK TIMEOUT"), QLatin1StringView("SQL CHECK TIMEOUT")},
        {QLatin1StringView("STATEMENT TIMEOUT"), QLatin1StringView("STATEMENT TIMEOUT")},
    };
    for (const auto& [from, to] : mapping)
        connection.setOrRemove(to, host.value(from));
}

} // namespace velta::host
