#include "session/SqliteStaging.h"

#include "db/DbError.h"

#include <QByteArray>
#include <QUuid>
#include <sqlite3.h>

namespace velta {

namespace {

void fnSessao(sqlite3_context* ctx, int, sqlite3_value**)
{
    const auto* key = static_cast<const QByteArray*>(sqlite3_user_data(ctx));
    sqlite3_result_text(ctx, key->constData(), int(key->size()), SQLITE_TRANSIENT);
}

void releaseKey(void* key)
{
    delete static_cast<QByteArray*>(key);
}

} // namespace

void registerSqliteStaging(sqlite3* handle)
{
    auto* key = new QByteArray(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    // Innocuous: the view and triggers in the file call it, whatever the schema trust setting.
    // SQLite releases the key when the connection closes, or at once when it refuses.
    const int rc = sqlite3_create_function_v2(handle, "VELTA_SESSAO", 0,
                                              SQLITE_UTF8 | SQLITE_INNOCUOUS, key, fnSessao,
                                              nullptr, nullptr, &releaseKey);
    if (rc != SQLITE_OK)
        throw db::DbError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

} // namespace velta
