#pragma once
// The exported functions that talk to the session object (Global_Library).
#include <QString>

namespace velta::host {

// Copies the host's NAME=VALUE lines into the main connection's parameters (see
// ApplyHostParams), after making sure the module's application window exists. Neither opens
// nor closes the connection: the parameters take effect at the next connect.
void DBSync(const QString& hostParams);

// Makes `code` the session's current company. A closed connection opens first, and its
// connect set-up (which applies "DEFAULT COMPANY") runs before, so `code` is what holds
// afterwards. "DEFAULT COMPANY" itself is left as it is.
void SetEmpresa(double code);

} // namespace velta::host
