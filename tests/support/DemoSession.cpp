/*
 * Gives tests a signed-in session on a fresh demo database. The constructor makes the database and
 * signs in, which swaps the process-wide Global_Library for a new TGlobal_Library and logs its
 * connection in; conn() reads through that global, so it is usable only after a sign-in. The
 * administrator connection is made lazily, and the destructor frees both before db_ goes.
 */
#include "support/DemoSession.h"

#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/InitDb.h"

#include <gtest/gtest.h>

namespace velta::test {

DemoSession::DemoSession(const QString& backend, const QString& user, const QString& password)
    : db_(backend)
{
    signIn(user, password);
}

DemoSession::~DemoSession()
{
    delete Global_Library;
    // Nulled so a later delete, in signIn or in another session's destructor, is a no-op.
    Global_Library = nullptr;
    admin_.reset(); // before the database is dropped
}

db::Connection& DemoSession::conn()
{
    return *Global_Library->DBXConnection;
}

db::Connection& DemoSession::admin()
{
    if (!admin_) {
        admin_ = std::make_unique<db::Connection>();
        configureAdminConnection(*admin_, db_.adminUri());
    }
    return *admin_;
}

void DemoSession::signIn(const QString& user, const QString& password)
{
    delete Global_Library;
    Global_Library = new TGlobal_Library;
    db_.login(conn(), user, password);
}

double DemoSession::templateId(const QString& description)
{
    const QVariant id = scalar(QStringLiteral("SELECT ID_MODELO_DOCUMENTO FROM VELTA.MODELO_DOCUMENTO "
                                              "WHERE DESCRICAO = :D"),
                               {{QStringLiteral("D"), description}});
    // EXPECT rather than ASSERT lets the test go on, and the invalid QVariant then yields 0.
    EXPECT_TRUE(id.isValid()) << "no template " << description.toStdString();
    return id.toDouble();
}

QVariant DemoSession::scalar(const QString& sql, const db::Bindings& bindings)
{
    db::Query q(conn(), sql);
    for (const auto& [name, value] : bindings)
        q.bind(name, value);
    q.Open();
    return q.next() ? q.value(0) : QVariant();
}

} // namespace velta::test
