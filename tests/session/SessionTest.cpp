// The session object: set-up on connect, company, role password, errors at the first access.
#include "db/DbError.h"
#include "db/Query.h"
#include "session/Global_Library.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"
#include "support/DbErrors.h"
#include "support/QtPrinters.h"
#include "support/SessionDb.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using namespace velta;

namespace {

// Like the schema helper, but takes a statement id, which sqlOf() turns into that backend's SQL.
QVariant scalar(db::Connection& conn, Stmt id)
{
    db::Query q(conn, sqlOf(id, conn));
    q.Open();
    return q.next() ? q.value(0) : QVariant();
}

// Each test gets a fresh database and session object. Login only fills parameters; the connection
// opens at the first access, as the first test checks.
class Session : public ::testing::TestWithParam<QString> {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override
    {
        db_ = std::make_unique<test::SessionDb>(GetParam());
        lib_ = std::make_unique<TGlobal_Library>();
        db_->login(conn());
        // Collects every traced statement so tests can see which set-up statements ran and in what
        // order.
        QObject::connect(&conn(), &db::Connection::traced,
                         [this](const QString& line) { trace_ << line; });
    }
    db::Connection& conn() { return *lib_->DBXConnection; }
    // Keeps only the role, NLS and company set-up calls from the trace, matched without regard to
    // case.
    QStringList setupLines() const
    {
        QStringList lines;
        for (const QString& l : trace_)
            if (l.contains(QLatin1String("SET_ROLE"), Qt::CaseInsensitive)
                || l.contains(QLatin1String("SET_NLS"), Qt::CaseInsensitive)
                || l.contains(QLatin1String("SET_EMPRESA"), Qt::CaseInsensitive))
                lines << l;
        return lines;
    }

    QStringList trace_; // outlives the session object, which traces its disconnect
    std::unique_ptr<test::SessionDb> db_;
    // Declared last so it is destroyed first, before the database it was connected to.
    std::unique_ptr<TGlobal_Library> lib_;
};

TEST_P(Session, OneConnectRunsTheSetUpOnceInOrderAndEveryReconnectAgain)
{
    EXPECT_FALSE(conn().Connected());
    EXPECT_TRUE(lib_->SQLMonitorActive());
    // Set before the first access, so the set-up on connect applies it.
    conn().Params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));

    // Two calls but one connect: the first opens the connection lazily and the second reuses it.
    NextSequenceValue(conn(), QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO"));
    NextSequenceValue(conn(), QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO"));
    EXPECT_EQ(conn().connectCount(), 1);
    const QStringList lines = setupLines();
    // The set-up runs the role first, then NLS, then the company, each exactly once.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("SET_ROLE"), Qt::CaseInsensitive));
    EXPECT_TRUE(lines[1].contains(QLatin1String("SET_NLS"), Qt::CaseInsensitive));
    EXPECT_TRUE(lines[2].contains(QLatin1String("SET_EMPRESA"), Qt::CaseInsensitive));
    EXPECT_EQ(scalar(conn(), Stmt::GetEmpresa).toDouble(), 12.0);
    EXPECT_EQ(scalar(conn(), Stmt::SessionUser).toString(), QStringLiteral("ANA"));

    // A company set later holds until the next connect, which returns to the default.
    conn().Execute(sqlOf(Stmt::SetEmpresa, conn()), {{QStringLiteral("empresa"), 5.0}});
    EXPECT_EQ(scalar(conn(), Stmt::GetEmpresa).toDouble(), 5.0);
    // The next query reconnects and runs the set-up again, so the company goes back to the
    // parameter's 12.
    conn().Close();
    EXPECT_EQ(scalar(conn(), Stmt::GetEmpresa).toDouble(), 12.0);
    EXPECT_EQ(conn().connectCount(), 2);
    EXPECT_EQ(setupLines().size(), 3 + 1 + 3); // the set-up, our SET_EMPRESA, the set-up
}

TEST_P(Session, MissingCompanyIsZero)
{
    // Without a DEFAULT COMPANY parameter, the session's company is 0.
    conn().Params().remove(QStringLiteral("DEFAULT COMPANY"));
    EXPECT_EQ(scalar(conn(), Stmt::GetEmpresa).toDouble(), 0.0);
}

TEST_P(Session, TheRolePasswordIsASettingAndNeverTraced)
{
    // With an empty parameter list, RolePassword gives the built-in default. It must not be empty,
    // or the trace check below would prove nothing.
    const QString defaultPassword = RolePassword(db::ParamList());
    ASSERT_FALSE(defaultPassword.isEmpty());
    // Forces the connect so that the set-up is traced.
    scalar(conn(), Stmt::SessionUser);
    for (const QString& line : trace_)
        EXPECT_FALSE(line.contains(defaultPassword)) << line.toStdString();

    // A wrong "ROLE PASSWORD" stops the set-up at the role: clear error, connection closed,
    // the password nowhere in the text.
    conn().Close();
    // Takes effect only at the next connect, which is why the connection was closed first.
    conn().Params().setValue(QStringLiteral("ROLE PASSWORD"), QStringLiteral("Wr0ngSecret"));
    const QString error = test::dbErrorOf([&] { scalar(conn(), Stmt::SessionUser); });
    EXPECT_TRUE(error.contains(QStringLiteral("Senha inválida para o papel VELTA_USER")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("Wr0ngSecret")));
    EXPECT_FALSE(conn().Connected());
    // The single NLS line is from the first connect. The failed connect stopped at the role,
    // before NLS.
    EXPECT_EQ(setupLines().filter(QLatin1String("SET_NLS"), Qt::CaseInsensitive).size(), 1);
}

TEST_P(Session, SecondConnectionCopiesTheFirstsParametersAndRunsTheSameSetUp)
{
    conn().Params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("3"));
    // The second connection starts closed. Opening it copies the first connection's parameters, as
    // company 3 and EnableBCD False show.
    EXPECT_FALSE(lib_->SQLconectionThreads->Connected());
    lib_->SQLconectionThreads->Open();
    EXPECT_EQ(scalar(*lib_->SQLconectionThreads, Stmt::GetEmpresa).toDouble(), 3.0);
    EXPECT_EQ(lib_->SQLconectionThreads->Params().value(QStringLiteral("EnableBCD")),
              QStringLiteral("False"));
}

TEST_P(Session, ServerServices)
{
    const QDateTime server = scalar(conn(), Stmt::ServerDateTime).toDateTime();
    ASSERT_TRUE(server.isValid());
    // The server clock must be within two minutes of the local one.
    EXPECT_LT(qAbs(server.secsTo(QDateTime::currentDateTime())), 120);

    db::Query users(conn(), sqlOf(Stmt::AllUsers, conn()));
    users.Open();
    QStringList names;
    while (users.next())
        names << users.value(QStringLiteral("USERNAME")).toString();
    EXPECT_TRUE(names.contains(QStringLiteral("ANA")));
    EXPECT_TRUE(names.contains(QStringLiteral("BRUNO")));

    // Screen permissions per user: BRUNO may not delete; ANA has no row, so all are 0.
    db::Query perms(conn(), sqlOf(Stmt::ScreenPermissions, conn()));
    perms.Open();
    ASSERT_TRUE(perms.next());
    EXPECT_EQ(perms.value(QStringLiteral("NO_DELETE")).toInt(), 0);
    conn().Close();
    db_->login(conn(), QStringLiteral("bruno"), QStringLiteral("bruno"));
    // The same Query object is reopened against the new session after the close.
    perms.Open();
    ASSERT_TRUE(perms.next());
    EXPECT_EQ(perms.value(QStringLiteral("NO_INSERT")).toInt(), 0);
    EXPECT_EQ(perms.value(QStringLiteral("NO_DELETE")).toInt(), 1);
}

TEST_P(Session, MissingSchemaIsAClearErrorAtTheFirstAccess)
{
    // On a database without the schema, the first access fails with a message naming the missing
    // schema and init-db. It leaves the connection closed.
    test::SessionDb empty(GetParam(), false, false);
    empty.login(conn());
    const QString error = test::dbErrorOf([&] { scalar(conn(), Stmt::SessionUser); });
    EXPECT_TRUE(error.contains(QStringLiteral("não contém o esquema"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("init-db"))) << error.toStdString();
    EXPECT_FALSE(conn().Connected());
}

INSTANTIATE_TEST_SUITE_P(Backends, Session, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

TEST(SessionCompany, DefaultCompanyParsesNumbersElseZero)
{
    // The key matches without regard to case, surrounding spaces are trimmed, and decimals are
    // accepted. An empty value, a non-number or an absent key gives 0.
    const struct {
        const char* line;
        double expected;
    } cases[] = {{"DEFAULT COMPANY=12", 12.0}, {"default company= 7 ", 7.0},
                 {"DEFAULT COMPANY=1.5", 1.5}, {"DEFAULT COMPANY=", 0.0},
                 {"DEFAULT COMPANY=doze", 0.0}, {"OTHER=3", 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(TGlobal_Library::DefaultCompany(db::ParamList({QString::fromUtf8(c.line)})),
                  c.expected)
            << c.line;
}

TEST(SessionErrors, BadConnectionParametersFailClearlyAtTheFirstAccess)
{
    TGlobal_Library lib;
    db::Connection& conn = *lib.DBXConnection;
    // The sequence routine hides the cause of a failure, so connect errors are read from Open()
    // directly. firstAccess shows the routine's own message.
    const auto firstAccess = [&] {
        return test::dbErrorOf([&] { NextSequenceValue(conn, QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO")); });
    };
    // The sequence routine reports every failure in its own words; open the connection itself.
    const auto connectError = [&] { return test::dbErrorOf([&] { conn.Open(); }); };

    // An unrecognised URI scheme is refused.
    conn.Params().setValue(QStringLiteral("DataBase"), QStringLiteral("oracle://erp/prod"));
    EXPECT_TRUE(connectError().contains(QStringLiteral("não reconhecido")));

    // A missing SQLite file must be refused rather than created, as the next check on the file
    // confirms.
    conn.Params().setValue(QStringLiteral("DataBase"),
                           QDir(test::scratchDir()).filePath(QStringLiteral("absent.db")));
    EXPECT_TRUE(connectError().contains(QStringLiteral("não existe")));
    EXPECT_FALSE(QFileInfo::exists(conn.Params().value(QStringLiteral("DataBase"))));

    // Unreachable server: nothing listens on this socket folder.
    conn.Params().setValue(QStringLiteral("DataBase"),
                           QStringLiteral("postgresql://localhost:1/velta?host=%1")
                               .arg(test::scratchDir()));
    // Credentials are set so the test can check that the password never appears in the error text.
    conn.Params().setValue(QStringLiteral("User_Name"), QStringLiteral("ANA"));
    conn.Params().setValue(QStringLiteral("PASSWORD"), QStringLiteral("S3cret!"));
    const QString unreachable = connectError();
    EXPECT_FALSE(unreachable.isEmpty());
    EXPECT_FALSE(unreachable.contains(QLatin1String("S3cret!")));
    EXPECT_FALSE(conn.Connected());
    // Even with the server unreachable, the sequence routine reports only its missing-sequence
    // message.
    EXPECT_EQ(firstAccess(), QStringLiteral("Sequence VELTA.SQ_GRUPO_DOCUMENTO não existe!"));
}

TEST(SessionErrors, WrongUserPasswordOnTheEmbeddedDatabase)
{
    test::SessionDb db(QStringLiteral("sqlite"));
    TGlobal_Library lib;
    db::Connection& conn = *lib.DBXConnection;
    // A wrong password, an unknown user and empty credentials all give the same message, without
    // saying which part was wrong.
    for (const auto& [user, password] :
         {std::pair{"ANA", "wrong"}, std::pair{"NOBODY", "ana"}, std::pair{"", ""}}) {
        db.login(conn, QString::fromUtf8(user), QString::fromUtf8(password));
        const QString error = test::dbErrorOf([&] { conn.Open(); });
        EXPECT_EQ(error, QStringLiteral("Usuário ou senha inválidos; acesso negado.")) << user;
        EXPECT_FALSE(conn.Connected());
    }
    db.login(conn, QStringLiteral(" ana "), QStringLiteral("ana")); // names are upper-cased
    EXPECT_NO_THROW(conn.Open());
}

} // namespace
