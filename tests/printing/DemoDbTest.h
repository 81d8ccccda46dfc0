#pragma once
// A fixture of the printing tests: a fresh demo database per test on the backend of the test's
// parameter, with a session of ANA in Global_Library.
#include "db/Query.h"
#include "session/Global_Library.h"
#include "support/SessionDb.h"

#include <gtest/gtest.h>
#include <memory>

namespace velta::test {

class DemoDbTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<SessionDb>(GetParam());
        Global_Library = new TGlobal_Library;
        db_->login(*Global_Library->DBXConnection);
    }
    void TearDown() override
    {
        delete Global_Library;
        Global_Library = nullptr;
    }
    db::Connection& conn() { return *Global_Library->DBXConnection; }

    // The id of the template of that description.
    double templateId(const QString& description)
    {
        db::Query q(conn(), QStringLiteral("SELECT ID_MODELO_DOCUMENTO FROM VELTA.MODELO_DOCUMENTO "
                                           "WHERE DESCRICAO = :D"));
        q.bind(QStringLiteral("D"), description);
        q.Open();
        EXPECT_TRUE(q.next()) << description.toStdString();
        return q.value(0).toDouble();
    }

    std::unique_ptr<SessionDb> db_;
};

} // namespace velta::test
