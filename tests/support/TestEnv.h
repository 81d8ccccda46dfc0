#pragma once
// Where the tests find the databases they run on.
//
// SQLite always runs. PostgreSQL runs when VELTA_TEST_PG is set to a connection URI of a
// throwaway server whose login role may create roles and schemas (scripts/test starts one):
//   postgresql://ROLE@/postgres?host=/socket/dir&port=NNNN
#include "support/QtPrinters.h"

#include <QString>
#include <QStringList>

namespace velta::test {

// "sqlite" always; "postgresql" too when a test server is configured.
QStringList backends();

// The admin URI of the throwaway PostgreSQL server, or empty.
QString postgresAdminUri();

// A fresh, empty folder removed at process exit.
QString scratchDir();

} // namespace velta::test

