/*
 * Creates a uniquely named table seeded with rows, owns both connections, collects the first
 * connection's traced lines, and reads values back through the second. chain() wires a query,
 * provider, client dataset and data source over the first connection, with ID flagged as the key
 * on each open. The destructor drops the table on PostgreSQL only.
 */
#pragma once
// A test table on each backend, reached through two connections (the second plays another
// user), with the statements of the first connection traced.
#include "db/ClientDataSet.h"
#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/Query.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <memory>

namespace velta::test {

class DataSetDb {
public:
    explicit DataSetDb(const QString& backend, int rows = 5)
        : backend_(backend)
    {
        // The process id plus a per-process counter gives each instance its own table, since every
        // SQLite instance shares ds.db.
        static int counter = 0;
        table_ = QStringLiteral("TDS_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        QString database;
        if (backend == QLatin1String("sqlite"))
            database = QDir(scratchDir()).filePath(QStringLiteral("ds.db"));
        else
            database = postgresAdminUri();
        // Both connections get the same DataBase and connect on first use.
        for (auto* c : {&a_, &b_}) {
            *c = std::make_unique<db::Connection>();
            (*c)->Params().setValue(QStringLiteral("DataBase"), database);
        }
        a_->setTraceEnabled(true);
        QObject::connect(a_.get(), &db::Connection::traced,
                         [this](const QString& line) { trace_ << line; });
        const bool pg = backend != QLatin1String("sqlite");
        a_->Execute(QStringLiteral("CREATE TABLE %1 (ID NUMERIC(15) NOT NULL PRIMARY KEY, "
                                   "NOME VARCHAR(60), QTD INTEGER, OBS VARCHAR(60), DOC %2)")
                        .arg(table_, pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
        // Row i gets NOME from names(), or N<i> beyond five, QTD i*10 and OBS o<i>, with DOC null.
        // Row 2, for example, is BIA, 20, o2.
        for (int i = 1; i <= rows; ++i)
            a_->Execute(QStringLiteral("INSERT INTO %1 (ID, NOME, QTD, OBS) VALUES (:ID, :NOME, "
                                       ":QTD, :OBS)")
                            .arg(table_),
                        {{QStringLiteral("ID"), double(i)},
                         {QStringLiteral("NOME"), names().value(i - 1, QStringLiteral("N%1").arg(i))},
                         {QStringLiteral("QTD"), i * 10},
                         {QStringLiteral("OBS"), QStringLiteral("o%1").arg(i)}});
        // Clearing the trace hides the setup statements from the tests.
        trace_.clear();
    }

    ~DataSetDb()
    {
        // Only PostgreSQL tables are dropped. Errors are swallowed because a destructor must not
        // throw.
        try {
            if (backend_ != QLatin1String("sqlite"))
                a_->Execute(QStringLiteral("DROP TABLE %1").arg(table_));
        } catch (...) {
        }
    }

    static QStringList names()
    {
        return {QStringLiteral("ANA"), QStringLiteral("BIA"), QStringLiteral("CAIO"),
                QStringLiteral("DAVI"), QStringLiteral("EVA")};
    }

    const QString& table() const { return table_; }
    db::Connection& main() { return *a_; }
    db::Connection& other() { return *b_; }
    // Statements traced on the main connection (upper-cased: PostgreSQL folds names).
    QStringList statements(const QString& prefix = {}) const
    {
        QStringList out;
        for (const QString& s : trace_)
            if (s.startsWith(prefix, Qt::CaseInsensitive))
                out << s.toUpper();
        return out;
    }
    void clearTrace() { trace_.clear(); }

    // One value read through the second connection (null when the row is missing).
    QVariant valueOf(double id, const QString& column)
    {
        // The column and table are spliced into the text; only the ID is bound.
        db::Query q(*b_, QStringLiteral("SELECT %1 FROM %2 WHERE ID = :ID").arg(column, table_));
        q.bind(QStringLiteral("ID"), id);
        q.Open();
        return q.next() ? q.value(0) : QVariant();
    }
    int count()
    {
        db::Query q(*b_, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table_));
        q.Open();
        q.next();
        return q.value(0).toInt();
    }

    // A Main_QRY -> Main_DSP -> Main_CDS chain over the table, ordered by ID, key flagged.
    struct Chain {
        std::unique_ptr<db::SqlQuery> query;
        std::unique_ptr<db::Provider> provider;
        std::unique_ptr<db::ClientDataSet> cds;
        std::unique_ptr<db::DataSource> source;
    };
    // where is spliced between the table and ORDER BY, and is empty by default.
    Chain chain(db::UpdateMode mode = db::UpdateMode::WhereKeyOnly, const QString& where = {})
    {
        Chain c;
        c.query = std::make_unique<db::SqlQuery>(a_.get());
        c.query->setSQL(QStringLiteral("SELECT ID, NOME, QTD, OBS, DOC FROM %1 %2 ORDER BY ID")
                            .arg(table_, where));
        c.provider = std::make_unique<db::Provider>(c.query.get());
        c.provider->setUpdateMode(mode);
        c.cds = std::make_unique<db::ClientDataSet>();
        c.cds->setObjectName(QStringLiteral("Main_CDS"));
        c.cds->setProvider(c.provider.get());
        // The flags are set again on each open, so a test that changes them after Open keeps its
        // own flags until the next open.
        c.cds->AfterOpen = [](db::ClientDataSet* ds) {
            ds->FieldByName(QStringLiteral("ID")).setProviderFlags(
                db::ProviderFlag::InUpdate | db::ProviderFlag::InWhere | db::ProviderFlag::InKey);
        };
        c.source = std::make_unique<db::DataSource>(c.cds.get());
        return c;
    }

private:
    QString backend_;
    QString table_;
    std::unique_ptr<db::Connection> a_, b_;
    QStringList trace_;
};

} // namespace velta::test
