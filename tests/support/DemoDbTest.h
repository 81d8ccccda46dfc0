#pragma once
// Base of the tests that run on the demo database: a fresh DemoSession per test on the backend
// of the test's parameter (instantiate with ::testing::ValuesIn(test::backends())).
#include "support/DemoSession.h"

#include <gtest/gtest.h>
#include <memory>

namespace velta::test {

class DemoDbTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override { demo_ = std::make_unique<DemoSession>(GetParam()); }
    void TearDown() override { demo_.reset(); }

    DemoSession& demo() { return *demo_; }
    SessionDb& db() { return demo_->db(); }
    db::Connection& conn() { return demo_->conn(); }
    db::Connection& admin() { return demo_->admin(); }
    double templateId(const QString& description) { return demo_->templateId(description); }

    std::unique_ptr<DemoSession> demo_;
};

} // namespace velta::test
