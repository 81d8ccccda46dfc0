/*
 * Reads the PostgreSQL test server from VELTA_TEST_PG, lists the backends that parameterized
 * suites run on, and hands out fresh scratch folders.
 */
#include "support/TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace velta::test {

QString postgresAdminUri()
{
    return qEnvironmentVariable("VELTA_TEST_PG");
}

QStringList backends()
{
    QStringList result{QStringLiteral("sqlite")};
    if (!postgresAdminUri().isEmpty())
        result << QStringLiteral("postgresql");
    return result;
}

QString scratchDir()
{
    // Made on first call and held in a static, so it is removed when statics are destroyed at
    // exit; each call adds a subfolder d1, d2, … under it.
    static std::unique_ptr<QTemporaryDir> root;
    if (!root)
        root = std::make_unique<QTemporaryDir>();
    static int counter = 0;
    const QString path = root->filePath(QStringLiteral("d%1").arg(++counter));
    QDir().mkpath(path);
    return path;
}

} // namespace velta::test
