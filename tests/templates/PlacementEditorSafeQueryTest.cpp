// The run the field placement editor makes of a template's query to learn its fields
// (checkQuery), on every backend: columns as the database reports them, nothing ever
// written whatever the text says, a runaway query stopped, the connection left as it was.
// Run on the administrator's connection, which may write everything, so that only the run's
// own guards stand between a statement and the data.
#include "TemplateScreens.h"

#include "session/SafeQueryCheck.h"
#include "session/SharedRoutines.h"

using namespace velta;

namespace {

class PlacementSafeQuery : public test::TemplateScreens {
protected:
    bool postgres() const { return db_->postgres(); }
    int count(const QString& table)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.%1").arg(table)).toInt();
    }
    // The columns of `sql` with its markers given the values of `bindings` (by name, any case).
    QStringList columns(const QString& sql, const db::Bindings& bindings = {}, int timeoutMs = 5000)
    {
        db::ParamSet params;
        params.parseFrom(sql);
        for (db::Param& p : params)
            for (const auto& [name, value] : bindings)
                if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
                    p.setValue(value);
        return checkQuery(*admin_, sql, params, timeoutMs).columns;
    }
    // The error text the check raises; empty when it ran.
    QString failure(const QString& sql, const db::Bindings& bindings = {}, int timeoutMs = 5000)
    {
        try {
            columns(sql, bindings, timeoutMs);
        } catch (const db::DbError& e) {
            return e.text();
        }
        return {};
    }
};

QStringList upper(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << n.toUpper();
    return out;
}

} // namespace

TEST_P(PlacementSafeQuery, GivesTheColumnsInOrderWithMarkersBoundByNameInAnyCase)
{
    const QStringList found = columns(
        QStringLiteral("SELECT C.NOME AS CLIENTE, C.CIDADE, C.ID_CLIENTE FROM VELTA.CLIENTE C "
                       "WHERE C.ID_CLIENTE > :Minimo AND C.ID_CLIENTE > :MINIMO - 1"),
        {{QStringLiteral("minimo"), 0}});
    EXPECT_EQ(upper(found), (QStringList{QStringLiteral("CLIENTE"), QStringLiteral("CIDADE"),
                                           QStringLiteral("ID_CLIENTE")}));
    // A query without rows still has its columns.
    EXPECT_EQ(upper(columns(QStringLiteral("SELECT NOME FROM VELTA.CLIENTE WHERE 1 = 0"))),
              QStringList{QStringLiteral("NOME")});

    // The connection is as it was: no transaction, writable again.
    EXPECT_FALSE(admin_->InTransaction());
    const double next = NextSequenceValue(*admin_, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO"));
    EXPECT_EQ(NextSequenceValue(*admin_, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO")), next + 1);
}

TEST_P(PlacementSafeQuery, NoStatementChangesDataWhateverItSays)
{
    const QString nextval = postgres() ? QStringLiteral("SELECT velta.proximo_valor('VELTA.SQ_MODELO_DOCUMENTO') AS N")
                                       : QStringLiteral("SELECT VELTA_NEXTVAL('VELTA.SQ_MODELO_DOCUMENTO') AS N");
    const QStringList statements = {
        QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO"),
        QStringLiteral("UPDATE VELTA.MODELO_DOCUMENTO SET DESCRICAO = 'ALTERADO'"),
        QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO (ID_GRUPO_DOCUMENTO, DESCRICAO) "
                       "VALUES (999, 'NOVO') RETURNING ID_GRUPO_DOCUMENTO"),
        QStringLiteral("SELECT 1 AS A; DELETE FROM VELTA.MODELO_DOCUMENTO"),
        QStringLiteral("DROP TABLE VELTA.CLAUSULA_IN"),
        nextval,
    };
    const int templates = count(QStringLiteral("MODELO_DOCUMENTO"));
    const int groups = count(QStringLiteral("GRUPO_DOCUMENTO"));
    const QString anyName = scalar(QStringLiteral("SELECT MIN(DESCRICAO) FROM VELTA.MODELO_DOCUMENTO")).toString();
    const double sequence = NextSequenceValue(*admin_, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO"));

    for (const QString& sql : statements) {
        EXPECT_FALSE(failure(sql).isEmpty()) << sql.toStdString();
        EXPECT_FALSE(admin_->InTransaction()) << sql.toStdString();
    }

    EXPECT_EQ(count(QStringLiteral("MODELO_DOCUMENTO")), templates);
    EXPECT_EQ(count(QStringLiteral("GRUPO_DOCUMENTO")), groups);
    EXPECT_EQ(count(QStringLiteral("CLAUSULA_IN")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT MIN(DESCRICAO) FROM VELTA.MODELO_DOCUMENTO")).toString(), anyName);
    EXPECT_EQ(NextSequenceValue(*admin_, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO")), sequence + 1);
}

TEST_P(PlacementSafeQuery, ARunawayQueryIsStoppedAndTheConnectionGoesOn)
{
    const QString runaway = QStringLiteral(
        "WITH RECURSIVE R(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM R) SELECT COUNT(*) AS TOTAL FROM R");
    EXPECT_TRUE(failure(runaway, {}, 300).contains(QStringLiteral("tempo limite")));
    EXPECT_FALSE(admin_->InTransaction());
    EXPECT_EQ(upper(columns(QStringLiteral("SELECT 1 AS UM"))), QStringList{QStringLiteral("UM")});
}

TEST_P(PlacementSafeQuery, FailuresCarryTheDatabaseText)
{
    EXPECT_EQ(failure(QStringLiteral("SELECT :SEM_VALOR AS A")),
              QStringLiteral("O parâmetro SEM_VALOR está sem valor."));
    EXPECT_TRUE(failure(QStringLiteral("SELECT * FROM VELTA.TABELA_INEXISTENTE"))
                    .contains(QStringLiteral("tabela_inexistente"), Qt::CaseInsensitive));

    admin_->StartTransaction();
    EXPECT_FALSE(failure(QStringLiteral("SELECT 1 AS UM")).isEmpty()) << "not inside a transaction";
    EXPECT_TRUE(admin_->InTransaction());
    admin_->Rollback();
}

INSTANTIATE_TEST_SUITE_P(Backends, PlacementSafeQuery, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });
