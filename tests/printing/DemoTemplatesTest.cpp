// The demo templates as a newcomer meets them on the printing screen, on every backend: each
// opens with values that find rows, its lookups describe their defaults, the demo orders are
// dated back from the day the demo was made, and the demo contract makes one contract, or
// shows its progress with a way to stop when it makes many.
#include "db/ClientDataSet.h"
#include "demo/DemoContent.h"
#include "framework/DialogService.h"
#include "lookup/vlPesquisa.h"
#include "printing/F_ImprimeDocumento.h"
#include "printing/OfficeDocuments.h"
#include "support/DemoDbTest.h"
#include "support/FakeOfficeSuite.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace velta;

namespace {

class DemoTemplates : public test::DemoDbTest {
protected:
    static void confirm(TF_ImprimeDocumento& screen, double id)
    {
        screen.edtDocumento->setText(QString::number(id));
        screen.edtDocumentoExit(screen.edtDocumento);
    }
    // The records of each top-level query of the template, run with the panel's values.
    std::map<QString, int> topLevelRows(double id, const PanelValues& panel)
    {
        QueryPreparation prep(&conn());
        prep.CreateQueryDataSources(QStringLiteral("R"), id);
        prep.ApplyParameterValues(QStringLiteral("R"), id, panel);
        std::map<QString, int> rows;
        for (const QueryPreparation::QueryRow& q : prep.DataQueries(id)) {
            if (!q.master.isEmpty())
                continue;
            db::SimpleDataSet* ds = prep.findDataSet(q.name);
            ds->Open();
            rows[q.name] = ds->RecordCount();
        }
        prep.RemoveQueryDataSources(id);
        return rows;
    }
};

// Every demo template, its panel left as it opens: every lookup finds its default (no "not
// found" box, a description beside it), and every top-level query finds rows; the contract
// is one customer's.
TEST_P(DemoTemplates, EachOpensWithValuesThatFindRows)
{
    ScriptedDialogs dialogs;
    TF_ImprimeDocumento screen;
    for (const QString& name : demo::reportTemplates() + demo::documentTemplates()) {
        SCOPED_TRACE(name.toStdString());
        const double id = templateId(name);
        confirm(screen, id);
        for (TvlPesquisa* lookup : screen.gbParametros->findChildren<TvlPesquisa*>()) {
            QLineEdit* edit = lookup->CorvantaOptions().Return();
            ASSERT_NE(edit, nullptr);
            lookup->CorvantaOptions().ReturnExit(edit);
            const auto* label = screen.gbParametros->findChild<QLabel*>(QStringLiteral("lblPsq")
                                                                         + edit->objectName());
            ASSERT_NE(label, nullptr);
            EXPECT_FALSE(label->text().isEmpty()) << edit->objectName().toStdString();
            EXPECT_NE(label->text(), QStringLiteral("Registro não encontrado!"));
        }
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
        const auto rows = topLevelRows(id, screen.panelValues());
        ASSERT_FALSE(rows.empty());
        for (const auto& [query, count] : rows)
            EXPECT_GT(count, 0) << query.toStdString();
        if (demo::documentTemplates().contains(name)) {
            EXPECT_EQ(rows.at(QStringLiteral("CLIENTE")), 1);
        }
    }
    // "%" for every city, described as such.
    confirm(screen, templateId(QStringLiteral("Pedidos por período")));
    EXPECT_EQ(screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("CIDADE"))->text(),
              QStringLiteral("%"));
    auto* cities = screen.gbParametros->findChild<TvlPesquisa*>(QStringLiteral("psqCIDADE"));
    ASSERT_NE(cities, nullptr);
    cities->CorvantaOptions().ReturnExit(cities->CorvantaOptions().Return());
    EXPECT_EQ(screen.gbParametros->findChild<QLabel*>(QStringLiteral("lblPsqCIDADE"))->text(),
              QStringLiteral("Todas"));
}

// The orders fall in the year up to the day init-db made them; the period report starts three
// months back from that day and ends today.
TEST_P(DemoTemplates, OrdersAreDatedBackFromTheDayTheDemoWasMade)
{
    const QDate today = QDate::currentDate();
    const auto dateOf = [&](const char* sql) {
        const QVariant v = demo().scalar(QString::fromLatin1(sql));
        return v.typeId() == QMetaType::QString ? QDate::fromString(v.toString(), Qt::ISODate)
                                                : v.toDate();
    };
    const QDate first = dateOf("SELECT MIN(DATA_PEDIDO) FROM VELTA.PEDIDO");
    const QDate last = dateOf("SELECT MAX(DATA_PEDIDO) FROM VELTA.PEDIDO");
    ASSERT_TRUE(first.isValid() && last.isValid());
    EXPECT_GE(first, today.addDays(-365));
    EXPECT_LE(last, today);
    EXPECT_GE(last, today.addMonths(-1));

    TF_ImprimeDocumento screen;
    confirm(screen, templateId(QStringLiteral("Pedidos por período")));
    const PanelValues panel = screen.panelValues();
    ASSERT_GE(panel.size(), 2u);
    EXPECT_EQ(panel[0].date, today.addMonths(-3));
    EXPECT_EQ(panel[1].date, today);
}

// A document run of many copies shows "copies done of total" in a progress window, which
// stops the run: the copies made so far stay open, nothing more is made, nothing printed. A
// run of one copy shows no progress window.
TEST_P(DemoTemplates, TheContractShowsItsProgressWhenItMakesManyCopiesAndStops)
{
    ScriptedDialogs dialogs;
    SetOfficeSuiteFactory([] { return std::make_unique<FakeOfficeSuite>(); });
    struct Restore {
        ~Restore()
        {
            ReleaseOfficeDocuments();
            SetOfficeSuiteFactory({});
        }
    } restore;
    const int customers = demo().scalar(QStringLiteral("SELECT COUNT(*) FROM VELTA.CLIENTE")).toInt();
    ASSERT_GT(customers, TF_ImprimeDocumento::kFewCopies);
    TF_ImprimeDocumento screen;
    confirm(screen, templateId(QStringLiteral("Contrato de fornecimento")));
    auto* customer = screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("ID_CLIENTE"));
    ASSERT_NE(customer, nullptr);

    // One customer: one copy, no progress.
    screen.B_VisualizaClick(screen.B_Visualiza);
    EXPECT_EQ(ModuleOfficeDocuments().filler().OpenOfficeCopies().size(), 1);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Processo Concluído!")});
    EXPECT_TRUE(dialogs.progressSteps().isEmpty());

    // Every customer: the progress counts every copy, and its window closes at the end.
    dialogs.clear();
    customer->clear();
    screen.B_VisualizaClick(screen.B_Visualiza);
    EXPECT_EQ(ModuleOfficeDocuments().filler().OpenOfficeCopies().size(), customers);
    ASSERT_GE(dialogs.requests().size(), 1);
    const DialogRequest& window = dialogs.requests().first();
    EXPECT_EQ(window.kind, DialogRequest::Progress);
    EXPECT_EQ(window.total, customers);
    EXPECT_EQ(window.cancelText, QStringLiteral("Parar"));
    ASSERT_EQ(dialogs.progressSteps().size(), customers + 1);
    EXPECT_EQ(dialogs.progressSteps().last(),
              std::make_pair(customers, QStringLiteral("Gerando documentos: %1 de %1").arg(customers)));
    EXPECT_EQ(dialogs.openProgressWindows(), 0);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Processo Concluído!")});

    // Stopped after four copies: the view keeps those four; a print run stopped prints nothing
    // and asks for no printer.
    for (QObject* button : {static_cast<QObject*>(screen.B_Visualiza),
                            static_cast<QObject*>(screen.B_Imprime)}) {
        dialogs.clear();
        dialogs.stopProgressAt(4);
        screen.B_VisualizaClick(button);
        EXPECT_EQ(dialogs.progressSteps().last().first, 4);
        if (button == screen.B_Visualiza) {
            EXPECT_EQ(ModuleOfficeDocuments().filler().OpenOfficeCopies().size(), 4);
        }
        EXPECT_EQ(dialogs.openProgressWindows(), 0);
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
        for (const DialogRequest& r : dialogs.requests())
            EXPECT_NE(r.kind, DialogRequest::Print);
    }
    dialogs.stopProgressAt(-1);
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoTemplates, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
