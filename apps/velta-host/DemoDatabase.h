#pragma once
// The embedded demo database the host uses when it is given no database: a SQLite file in
// the user's data folder, made on first use by "velta-docs init-db --demo".
#include <QString>

namespace demo {

// The demo database's file (it may not exist yet).
QString databasePath();
// The user the host signs in as on the demo database, and its password.
QString userName();
QString password();

// Makes the demo database unless it exists, and brings one made by an earlier build to the
// current schema (velta-docs upgrade-db). On failure returns false with the reason.
// A half-made database never takes the file's name, so a failed or interrupted first run is
// simply repeated by the next.
bool ensure(QString* error);

} // namespace demo
