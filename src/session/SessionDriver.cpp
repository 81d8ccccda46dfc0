#include "session/SessionDriver.h"

namespace velta {

void installSessionDriver(db::Connection& conn, DriverMode)
{
    conn.setDriverOpener(&db::Connection::defaultDriverOpen);
}

} // namespace velta
