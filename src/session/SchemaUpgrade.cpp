/*
 * Reads the schema version stored in a VELTA database and runs the numbered steps that bring it to
 * kSchemaVersion. upgradeDatabase connects as administrator, reads the version with schemaVersion,
 * and refuses a database with no schema or a newer one. Otherwise it wraps runUpgradeSteps in a
 * single transaction. runUpgradeSteps first refuses when danglingRows finds references to missing
 * rows, then runs each step's script or records the version, and finally re-reads the version. On
 * SQLite, foreign keys are switched off before the transaction and back on after it on both paths,
 * with a whole-file foreign_key_check before commit.
 */
#include "session/SchemaUpgrade.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "session/InitDb.h"
#include "session/Statements.h"

#include <QCoreApplication>

namespace velta {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("velta::SchemaUpgrade", text);
}

// Seventeen significant digits in 'g' form keep a double's full precision, so an id of 12.0 prints
// as "12" and a large id is not rounded.
QString number(const QVariant& value)
{
    return QString::number(value.toDouble(), 'g', 17);
}

// Whether the statement returns a row.
bool anyRow(db::Connection& conn, Stmt id)
{
    // Only whether a first row exists matters; its columns are never read.
    db::Query q(conn, sqlOf(id, conn));
    q.Open();
    return q.next();
}

// SQLite checks foreign keys per connection, and not while a transaction is open; a step that
// remakes tables runs with them off, and the whole file is checked before committing.
void setSqliteForeignKeys(db::Connection& conn, bool on)
{
    runScript(conn, on ? QStringLiteral("PRAGMA foreign_keys = ON")
                       : QStringLiteral("PRAGMA foreign_keys = OFF"));
}

void checkSqliteForeignKeys(db::Connection& conn)
{
    // Checks the attached VELTA schema; each result row gives the child table, its rowid and the
    // parent table, which become one line of the message.
    db::Query q(conn, QStringLiteral("PRAGMA VELTA.foreign_key_check"));
    q.Open();
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 (linha %2) -> %3").arg(q.value(0).toString(),
                                                          q.value(1).toString(),
                                                          q.value(2).toString());
    if (!rows.isEmpty())
        throw db::DbError(tr("O esquema atualizado tem linhas sem o registro a que se referem:\n  %1")
                              .arg(rows.join(QStringLiteral("\n  "))));
}

} // namespace

int schemaVersion(db::Connection& admin)
{
    // No VELTA schema at all gives 0; a schema without the version table predates recorded
    // versions and counts as 1.
    if (!anyRow(admin, Stmt::AdminSchemaExists))
        return 0;
    if (!anyRow(admin, Stmt::SchemaVersionTableExists))
        return 1;
    db::Query q(admin, sqlOf(Stmt::SchemaVersion, admin));
    q.Open();
    // The version table exists, so an empty table or a NULL version is an error rather than a
    // guess.
    if (!q.next() || q.value(0).isNull())
        throw db::DbError(tr("A tabela VELTA_VERSAO não registra a versão do esquema."));
    return q.value(0).toInt();
}

QStringList danglingRows(db::Connection& admin)
{
    db::Query q(admin, sqlOf(Stmt::SchemaDanglingRows, admin));
    q.Open();
    QStringList rows;
    while (q.next())
        rows << tr("%1 %2: %3 %4 não existe em %5")
                    .arg(q.value(0).toString(), number(q.value(1)), q.value(2).toString(),
                         number(q.value(3)), q.value(4).toString());
    return rows;
}

void runUpgradeSteps(db::Connection& admin, int from,
                     const std::function<void(const QString&)>& log)
{
    // Version 0 (no schema) and versions newer than this build are refused here as well, so the
    // loop below only runs known steps.
    if (from < 1 || from > kSchemaVersion)
        throw db::DbError(tr("Versão do esquema desconhecida: %1.").arg(from));
    if (from == kSchemaVersion)
        return;
    // Dangling rows are looked for before any step runs, so a refused upgrade leaves the database
    // untouched.
    const QStringList dangling = danglingRows(admin);
    if (!dangling.isEmpty())
        throw db::DbError(
            tr("O esquema não foi atualizado: %1 linha(s) se referem a registros que não existem. "
               "Corrija-as ou exclua-as e execute velta-docs upgrade-db outra vez.\n  %2")
                .arg(dangling.size())
                .arg(dangling.join(QStringLiteral("\n  "))));
    // From version 1 with kSchemaVersion 3, this runs step 2 and then step 3.
    for (int version = from + 1; version <= kSchemaVersion; ++version) {
        if (log)
            log(tr("esquema: versão %1").arg(version));
        const QString step = QStringLiteral("upgrade-%1").arg(version);
        // A step's script is expected to record its own version, because only the fallback branch
        // writes it explicitly.
        if (hasSchemaScript(admin.backend(), step))
            runScript(admin, schemaScript(admin.backend(), step));
        else // nothing changes on this backend at this step
            admin.Execute(sqlOf(Stmt::SchemaRecordVersion, admin), {{QStringLiteral("VERSAO"), version}});
    }
    // Re-reading the version catches a script that did not record it; the error reaches the
    // caller, whose rollback undoes every step.
    if (schemaVersion(admin) != kSchemaVersion)
        throw db::DbError(tr("O passo de atualização não registrou a versão %1 do esquema.")
                              .arg(kSchemaVersion));
}

UpgradeResult upgradeDatabase(const QString& database,
                              const std::function<void(const QString&)>& log)
{
    // An unrecognised URI is refused before any connection is attempted.
    if (db::Connection::backendOf(database) == db::Backend::Unknown)
        throw db::DbError(tr("Banco de dados não reconhecido: \"%1\". Use o caminho de um "
                             "arquivo SQLite ou postgresql://servidor[:porta]/banco.")
                              .arg(database));
    db::Connection admin;
    configureAdminConnection(admin, database);
    const int from = schemaVersion(admin);
    if (from == 0)
        throw db::DbError(tr("O banco de dados não contém o esquema VELTA. "
                             "Crie-o com: velta-docs init-db --database URI"));
    if (from > kSchemaVersion)
        throw db::DbError(tr("O esquema do banco de dados está na versão %1, mais nova que a "
                             "que este programa conhece (%2): use um velta-docs mais novo.")
                              .arg(from)
                              .arg(kSchemaVersion));
    // An up-to-date database returns {from, from} without opening a transaction or touching the
    // foreign-key setting.
    if (from == kSchemaVersion)
        return {from, from};

    const bool sqlite = admin.backend() == db::Backend::SQLite;
    if (sqlite)
        setSqliteForeignKeys(admin, false);
    admin.StartTransaction();
    try {
        runUpgradeSteps(admin, from, log);
        if (sqlite)
            checkSqliteForeignKeys(admin);
        admin.Commit();
    } catch (...) {
        // Rolls back only while a transaction is still open, then restores foreign keys on SQLite
        // and rethrows the original exception.
        if (admin.InTransaction())
            admin.Rollback();
        if (sqlite)
            setSqliteForeignKeys(admin, true);
        throw;
    }
    if (sqlite)
        setSqliteForeignKeys(admin, true);
    return {from, kSchemaVersion};
}

} // namespace velta
