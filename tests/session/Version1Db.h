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
        setRolePassword(admin_, QStringLiteral("VELTA_USER"), RolePassword(db::ParamList()));
        demo::seed(admin_);
        admin_.Commit();
    }
    SessionDb& db() { return db_; }
    db::Connection& admin() { return admin_; }

private:
    SessionDb db_;
    db::Connection admin_;
};

} // namespace velta::test
