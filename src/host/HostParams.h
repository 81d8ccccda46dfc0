#pragma once
#include "db/ParamList.h"

namespace velta::host {

// Copies the host's parameter list into the parameters of the module's connection:
//   "SERVER NAME" → "DataBase", "USER NAME" → "User_Name", "PASSWORD" → "PASSWORD",
//   "DEFAULT COMPANY" → "DEFAULT COMPANY", and "ROLE PASSWORD" and "SQL CHECK TIMEOUT" as they
//   stand.
// Host names are matched without regard to case. A value that is empty or missing removes
// the connection's entry; otherwise the entry is replaced (rewritten with the name above)
// or appended. Other entries of the connection are left alone.
void ApplyHostParams(const db::ParamList& host, db::ParamList& connection);

} // namespace velta::host
