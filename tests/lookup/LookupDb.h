/*
 * Gives each backend test a fresh database holding a PESSOA table filled from a fixed list of
 * rows. LookupDb uses an SQLite file in the scratch folder, or on PostgreSQL a schema named from
 * the process id and a counter; that schema is created and selected after each connect and dropped
 * in the destructor. BackendTest builds one LookupDb per test in SetUp and fills PESSOA, skipping
 * the test when its backend is not available. VELTA_BACKEND_TESTS then runs every TEST_P of a
 * suite once for "sqlite" and once for "postgresql", with the backend name as the test's suffix.
 */
#pragma once
// A connection on each test backend with a small table of people to search in.
#include "db/Connection.h"
#include "db/Query.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace velta::test {

// Rows of PESSOA: ID, NOME, CIDADE.
struct Pessoa {
    int id;
    const char* nome;
    const char* cidade;
};
// Several names hold a quote, a percent sign or a semicolon and some are lower-case; tests compute
// their expected rows from this list, so changing it changes what they expect.
inline const std::vector<Pessoa>& pessoas()
{
    static const std::vector<Pessoa> rows = {
        {1, "ANA SILVA", "RECIFE"},     {2, "BRUNO COSTA", "NATAL"},
        {3, "CARLA SOUZA", "RECIFE"},   {4, "Daniel Lima", "natal"},
        {7, "O'BRIEN", "SALVADOR"},     {10, "EDUARDO 50%", "RECIFE"},
        {12, "ana maria", "OLINDA"},    {17, "MARIA; DROP", "CAICO"},
    };
    return rows;
}

// A fresh database per fixture: an SQLite file, or a schema of its own on the test
// PostgreSQL server (dropped at the end).
class LookupDb {
public:
    explicit LookupDb(const QString& backend)
        : conn(std::make_unique<db::Connection>())
    {
        if (backend == QLatin1String("postgresql")) {
            // The counter keeps schema names unique within one process, e.g. lookup_4242_1 and
            // then lookup_4242_2 for process 4242.
            static int counter = 0;
            schema_ = QStringLiteral("lookup_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
            conn->Params().setValue(QStringLiteral("DataBase"), postgresAdminUri());
            const QString schema = schema_;
            // Runs after every connect, so a reconnect also lands in the test's own schema;
            // WARNING keeps notices such as the one from IF NOT EXISTS off the output.
            conn->AfterConnect = [schema](db::Connection& c) {
                c.Execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + schema);
                c.Execute(QStringLiteral("SET search_path TO ") + schema);
                c.Execute(QStringLiteral("SET client_min_messages TO WARNING"));
            };
        } else {
            conn->Params().setValue(QStringLiteral("DataBase"),
                                    QDir(scratchDir()).filePath(QStringLiteral("lookup.db")));
        }
    }
    ~LookupDb()
    {
        // Only PostgreSQL fixtures have a schema; any error while dropping it is swallowed so the
        // destructor does not throw.
        if (!schema_.isEmpty()) {
            try {
                conn->Execute(QStringLiteral("DROP SCHEMA ") + schema_ + QStringLiteral(" CASCADE"));
            } catch (...) {
            }
        }
    }

    void createPessoa()
    {
        // Rows go in through named parameters, so names holding quotes or semicolons are stored as
        // plain values.
        conn->Execute(QStringLiteral(
            "CREATE TABLE PESSOA (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), CIDADE VARCHAR(40))"));
        for (const Pessoa& p : pessoas())
            conn->Execute(QStringLiteral("INSERT INTO PESSOA (ID, NOME, CIDADE) VALUES (:ID, :NOME, :CIDADE)"),
                          {{QStringLiteral("ID"), p.id},
                           {QStringLiteral("NOME"), QString::fromUtf8(p.nome)},
                           {QStringLiteral("CIDADE"), QString::fromUtf8(p.cidade)}});
    }

    // Returns the first column of the first row as an int, or -1 when the statement yields no row.
    int count(const QString& sql)
    {
        db::Query q(*conn, sql);
        q.Open();
        return q.next() ? q.value(0).toInt() : -1;
    }

    std::unique_ptr<db::Connection> conn;

private:
    QString schema_;
};

// Parameter of the backend tests: PostgreSQL cases skip when no test server is configured.
class BackendTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        if (!backends().contains(GetParam()))
            GTEST_SKIP() << "no PostgreSQL test server (VELTA_TEST_PG)";
        db = std::make_unique<LookupDb>(GetParam());
        db->createPessoa();
    }
    // Destroying the fixture here drops a PostgreSQL schema before the next test begins.
    void TearDown() override { db.reset(); }
    std::unique_ptr<LookupDb> db;
};

inline std::string backendName(const ::testing::TestParamInfo<QString>& info)
{
    return info.param.toStdString();
}

} // namespace velta::test

#define VELTA_BACKEND_TESTS(Suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                               \
                             ::testing::Values(QStringLiteral("sqlite"),                    \
                                               QStringLiteral("postgresql")),               \
                             velta::test::backendName)
