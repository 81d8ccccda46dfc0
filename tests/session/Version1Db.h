#pragma once
// A database as the builds before versions were recorded made it: version 1 of the schema and
// services (schema.sql and services.sql, run as those builds ran them), with the demo content
// written into it.
#include "db/Connection.h"
#include "demo/DemoContent.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"
#include "support/SessionDb.h"

namespace velta::test {

class Version1Db {
public:
    explicit Version1Db(const QString& backend) : db_(backend, false, false)
    {
        configureAdminConnection(admin_, db_.adminUri());
        admin_.StartTransaction();
        runScript(admin_, schemaScript(admin_.backend(), QStringLiteral("schema")));
        runScript(admin_, schemaScript(admin_.backend(), QStringLiteral("services")));
        // The role password as those builds stored it: PostgreSQL hashed it on the server.
        if (admin_.backend() == db::Backend::PostgreSQL)
            admin_.Execute(QStringLiteral("SELECT velta.papel_define_senha('VELTA_USER', :SENHA)"),
                           {{QStringLiteral("SENHA"), RolePassword(db::ParamList())}});
        else
            setRolePassword(admin_, QStringLiteral("VELTA_USER"), RolePassword(db::ParamList()));
        // The seed asks for sequence values through the function version 3 adds; a plain
        // stand-in serves it here and goes again, as version 1 never had it.
        if (admin_.backend() == db::Backend::PostgreSQL)
            runScript(admin_, QStringLiteral(
                "CREATE FUNCTION velta.proximo_valor(s text) RETURNS double precision "
                "LANGUAGE sql AS $$ SELECT nextval(s::regclass)::double precision $$"));
        demo::seed(admin_);
        if (admin_.backend() == db::Backend::PostgreSQL)
            runScript(admin_, QStringLiteral("DROP FUNCTION velta.proximo_valor(text)"));
        admin_.Commit();
    }
    SessionDb& db() { return db_; }
    db::Connection& admin() { return admin_; }

private:
    SessionDb db_;
    db::Connection admin_;
};

} // namespace velta::test
