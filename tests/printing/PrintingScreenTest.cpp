// The printing screen on every backend: the panel scrolling on a display too short for its
// rows, and the list inputs' lookups through the shared search dialog.
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "lookup/EditEvents.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "printing/F_ImprimeDocumento.h"
#include "support/DemoDbTest.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// A row of a test template's panel: its name, TIPO and, when it has a lookup, the lookup SQL.
struct PanelRow {
    QString name;
    QString tipo;
    QString lookupSql;
};

class PrintingScreen : public test::DemoDbTest {
protected:
    // The shared search dialog is released before the base class's teardown runs.
    void TearDown() override
    {
        ReleaseSharedSearchDialog();
        DemoDbTest::TearDown();
    }

    // A report template with no data query whose panel has `rows`, in order, 80 pixels wide.
    double panelTemplate(const std::vector<PanelRow>& rows)
    {
        // Ids start at 801 and rise with each template one test makes, since each test gets a
        // fresh fixture and so a fresh counter.
        const double id = 800 + (++added_);
        // The insert-select files the template under the lowest folder id the demo data holds,
        // with TIPO 'R' and the description "Painel <id>", which the lookup test later expects
        // beside Documento.
        admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO (ID_MODELO_DOCUMENTO, "
                                       "ID_GRUPO_DOCUMENTO_PASTA, DESCRICAO, TIPO) "
                                       "SELECT :ID, MIN(ID_GRUPO_DOCUMENTO_PASTA), :D, 'R' "
                                       "FROM VELTA.GRUPO_DOCUMENTO_PASTA"),
                        {{QStringLiteral("ID"), id},
                         {QStringLiteral("D"), QStringLiteral("Painel %1").arg(id)}});
        int order = 0;
        for (const PanelRow& r : rows) {
            // A row's id is the template id times 100 plus its order: template 801's second row is
            // 80102. It serves as both the parameter's id and its lookup query's id.
            const double row = id * 100 + (++order);
            // A double-typed QVariant that the parameter insert binds as
            // ID_MODELO_DOCUMENTO_QUERY; it takes the row id only when the row has lookup SQL.
            QVariant lookup(QMetaType::fromType<double>());
            if (!r.lookupSql.isEmpty()) {
                lookup = row;
                // The lookup query is named PSQ_ followed by the row name, with PESQUISA set to 1.
                admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_QUERY "
                                               "(ID_MODELO_DOCUMENTO_QUERY, ID_MODELO_DOCUMENTO, NOME, "
                                               "PESQUISA, COMANDO_SQL) VALUES (:Q, :ID, :N, 1, :S)"),
                                {{QStringLiteral("Q"), row},
                                 {QStringLiteral("ID"), id},
                                 {QStringLiteral("N"), QStringLiteral("PSQ_") + r.name},
                                 {QStringLiteral("S"), r.lookupSql}});
            }
            // NOME also serves as LABEL, every row is 80 wide, and PESQUISA_DESCRICAO is 1 exactly
            // when the row has a lookup.
            admin().Execute(QStringLiteral("INSERT INTO VELTA.MODELO_DOCUMENTO_PARAMETRO "
                                           "(ID_MODELO_DOCUMENTO_PARAMETRO, ID_MODELO_DOCUMENTO, NOME, "
                                           "TIPO, LABEL, ORDEM, TAMANHO, PARAMETRO_INTERNO, "
                                           "PESQUISA_DESCRICAO, ID_MODELO_DOCUMENTO_QUERY) "
                                           "VALUES (:P, :ID, :N, :T, :N, :O, 80, 0, :L, :Q)"),
                            {{QStringLiteral("P"), row},
                             {QStringLiteral("ID"), id},
                             {QStringLiteral("N"), r.name},
                             {QStringLiteral("T"), r.tipo},
                             {QStringLiteral("O"), order},
                             {QStringLiteral("L"), r.lookupSql.isEmpty() ? 0 : 1},
                             {QStringLiteral("Q"), lookup}});
        }
        return id;
    }

    static void confirm(TF_ImprimeDocumento& screen, double id)
    {
        // Sets the code, then calls the exit handler directly, as leaving the edit would, so the
        // panel is built without focus changes.
        screen.edtDocumento->setText(QString::number(id));
        screen.edtDocumentoExit(screen.edtDocumento);
    }

    int added_ = 0;
};

// ---- scrolling ------------------------------------------------------------------------------

TEST_P(PrintingScreen, OnAShortDisplayTheScreenStopsGrowingAndScrollsThePanel)
{
    // Eight text rows, a list row, a text row: the panel needs 8 x 25 + 53 + 25 pixels more
    // than the empty screen's 145.
    std::vector<PanelRow> rows;
    for (int i = 1; i <= 8; ++i)
        rows.push_back({QStringLiteral("T%1").arg(i), QStringLiteral("Caracter"), {}});
    rows.push_back({QStringLiteral("LISTA"), QStringLiteral("Lista de Valores"), {}});
    rows.push_back({QStringLiteral("FIM"), QStringLiteral("Caracter"), {}});
    const double id = panelTemplate(rows);
    // 145 + 200 + 53 + 25 = 423 pixels, the height the screen reaches when nothing scrolls.
    const int whole = 145 + 8 * 25 + 53 + 25;

    struct Case {
        int display;
        int screenHeight; // the last growth that keeps 70 pixels below the screen
    };
    // The screen grows in 25-pixel steps (145, 170, … 320) and keeps a step only if 70 pixels of
    // display stay below it. At 389, 320 + 70 = 390 is too much, so it stops at 295; at 390, it
    // stops at 320.
    const Case cases[] = {
        {389, 295},  // 320 would leave 69
        {390, 320},  // 320 leaves exactly 70
        {2000, whole}, // tall enough: no scrolling
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // A fresh screen per case: the display height is set before show, and processEvents lets
        // the layout settle before measuring.
        TF_ImprimeDocumento screen;
        screen.setDisplayHeight(c.display);
        screen.show();
        confirm(screen, id);
        QCoreApplication::processEvents();

        EXPECT_EQ(screen.height(), c.screenHeight);
        // The group box grows with every row however short the display.
        EXPECT_EQ(screen.gbParametros->height(), 25 + 8 * 25 + 53 + 25);
        // The rows keep their places inside it, and the screen's controls theirs.
        EXPECT_EQ(screen.gbParametros->findChild<QWidget*>(QStringLiteral("T1"))->y(), 25);
        // Rows sit 25 apart from y 25, so T3 is at 25 + 2 × 25 = 75 and LISTA at 25 + 8 × 25 =
        // 225.
        EXPECT_EQ(screen.gbParametros->findChild<QWidget*>(QStringLiteral("T3"))->y(), 75);
        EXPECT_EQ(screen.gbParametros->findChild<QWidget*>(QStringLiteral("LISTA"))->y(), 225);
        EXPECT_EQ(screen.gbParametros->findChild<QWidget*>(QStringLiteral("FIM"))->y(), 275);
        // Documento keeps the same place whether or not the panel scrolls.
        EXPECT_EQ(screen.edtDocumento->mapTo(&screen, QPoint(0, 0)), QPoint(78, 60));
        // The group box sits at the foot of the scrolled contents.
        QWidget* content = screen.ScrollBox->widget();
        // The group box ends exactly at the bottom of the scroll area's contents.
        EXPECT_EQ(screen.gbParametros->geometry().bottom() + 1, content->height());
        // The tool bar is outside the scrolled contents, so they are the whole height less the
        // tool bar.
        EXPECT_EQ(content->height(), whole - screen.Panel_ToolBar->height());

        QScrollBar* bar = screen.ScrollBox->verticalScrollBar();
        // The bar shows exactly when the screen stopped short of 423, and its range is the
        // shortfall: 423 − 295 = 128, 423 − 320 = 103, and 0 at 2000.
        const bool scrolls = c.screenHeight < whole;
        EXPECT_EQ(bar->isVisible(), scrolls);
        EXPECT_EQ(bar->maximum(), whole - c.screenHeight);
        // Scrolled to the end, the last row is in view whole, and nothing needs a sideways bar.
        bar->setValue(bar->maximum());
        QWidget* last = screen.gbParametros->findChild<QWidget*>(QStringLiteral("FIM"));
        // The last row's rectangle, in viewport coordinates after scrolling to the end.
        const QRect inView(last->mapTo(screen.ScrollBox->viewport(), QPoint(0, 0)), last->size());
        EXPECT_TRUE(screen.ScrollBox->viewport()->rect().contains(inView));
        EXPECT_LE(content->width(), screen.ScrollBox->viewport()->width());

        // An emptied panel gives the screen back its first height, without scrolling.
        screen.edtDocumento->setText(QString());
        // An empty code rebuilds the panel with no rows.
        screen.edtDocumentoExit(screen.edtDocumento);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.height(), 145);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(screen.edtDocumento->mapTo(&screen, QPoint(0, 0)), QPoint(78, 60));
    }
}

// ---- focus and the lookup descriptions ------------------------------------------------------

TEST_P(PrintingScreen, OpensInDocumentoAndTabGoesToTheFirstInputAndBack)
{
    // A date row, then a text row, so Tab order can be checked across two input kinds.
    const double id = panelTemplate({{QStringLiteral("INICIO"), QStringLiteral("Data"), {}},
                                     {QStringLiteral("NOME"), QStringLiteral("Caracter"), {}}});
    TF_ImprimeDocumento screen;
    screen.show();
    screen.activateWindow();
    // Keyboard focus and key clicks need the window to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    // A code typed at once goes into Documento; the scrolling frame is no Tab stop.
    EXPECT_EQ(QApplication::focusWidget(), screen.edtDocumento);
    EXPECT_EQ(screen.ScrollBox->focusPolicy(), Qt::NoFocus);
    // Typed into whatever has focus, without clicking Documento first.
    QTest::keyClicks(QApplication::focusWidget(), QString::number(id));
    EXPECT_EQ(screen.edtDocumento->text(), QString::number(id));

    // Tab confirms the code and passes the group box on to the first input.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* first = screen.gbParametros->findChild<QWidget*>(QStringLiteral("INICIO"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), first);
    // The date input, entered by Tab, takes a date typed whole.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31122024"));
    EXPECT_EQ(qobject_cast<QDateEdit*>(first)->date(), QDate(2024, 12, 31));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(),
              screen.gbParametros->findChild<QWidget*>(QStringLiteral("NOME")));
    // Shift+Tab goes back the same way, past the group box to Documento.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen.edtDocumento);
}

TEST_P(PrintingScreen, AnUnknownCodeIsReportedOnceWhetherLeftByTabOrEnter)
{
    // The same unknown code is left once by Tab and once by Return, each on a new screen.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        TF_ImprimeDocumento screen;
        screen.show();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        // Created after the window is active, so it records only the messages the unknown code
        // raises.
        ScriptedDialogs dialogs;
        QTest::keyClicks(screen.edtDocumento, QStringLiteral("9999"));
        QTest::keyClick(screen.edtDocumento, key);
        // Exactly one message per way of leaving the edit, not one per focus change plus one per
        // key.
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Documento não Encontrado")});
        EXPECT_EQ(screen.lblDocumento->text(), QStringLiteral("Documento não Encontrado"));
        // The typed code stays loaded even though no template was found.
        EXPECT_EQ(screen.LoadedCode(), QStringLiteral("9999"));
    }
}

TEST_P(PrintingScreen, LookupDescriptionsShowWhole)
{
    // A customer with a long name, so that a clipped description label would fail the width check.
    admin().Execute(QStringLiteral("INSERT INTO VELTA.CLIENTE (ID_CLIENTE, NOME, CIDADE, UF) "
                                   "VALUES (9901, 'Elisa Ribeiro de Albuquerque Cavalcanti', 'Recife', 'PE')"));
    const double id = panelTemplate(
        {{QStringLiteral("CLIENTE"), QStringLiteral("Caracter"),
          QStringLiteral("SELECT C.ID_CLIENTE \"Código\", C.NOME \"Nome\" FROM VELTA.CLIENTE C")}});
    TF_ImprimeDocumento screen;
    screen.show();
    ScriptedDialogs dialogs;
    confirm(screen, id);
    auto* edit = screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("CLIENTE"));
    auto* label = screen.gbParametros->findChild<QLabel*>(QStringLiteral("lblPsqCLIENTE"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(label, nullptr);
    // Checks the label's text and that its width is at least the text's advance, that is, the text
    // is not cut off.
    const auto shownWhole = [&](const QString& text) {
        EXPECT_EQ(label->text(), text);
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text));
    };
    // The found code first, then one not found; only the second raises a message.
    for (const QString& code : {QStringLiteral("9901"), QStringLiteral("123456")}) {
        SCOPED_TRACE(code.toStdString());
        edit->setText(code);
        // OnExit of the edit's registered events runs the lookup as leaving the edit would.
        EditEvents::find(edit)->OnExit(edit);
    }
    // The last code is not found: the message, then the message in the description.
    ASSERT_EQ(dialogs.texts(), QStringList{QStringLiteral("Registro não encontrado!")});
    shownWhole(QStringLiteral("Registro não encontrado!"));
    edit->setText(QStringLiteral("9901"));
    EditEvents::find(edit)->OnExit(edit);
    shownWhole(QStringLiteral("Elisa Ribeiro de Albuquerque Cavalcanti"));

    // The template's own description beside Documento, likewise.
    screen.edtDocumento->setText(QString::number(id));
    EditEvents::find(screen.edtDocumento)->OnExit(screen.edtDocumento);
    EXPECT_EQ(screen.lblDocumento->text(), QStringLiteral("Painel %1").arg(id));
    EXPECT_GE(screen.lblDocumento->width(),
              screen.lblDocumento->fontMetrics().horizontalAdvance(screen.lblDocumento->text()));
}

// ---- list lookups ---------------------------------------------------------------------------

TEST_P(PrintingScreen, AListLookupAppendsTheChosenCodeAndACancelledOneNothing)
{
    TF_ImprimeDocumento screen;
    // A demo template whose panel has a UFS list with a psqUFS lookup button.
    confirm(screen, templateId(QStringLiteral("Pedidos por período")));
    auto* list = screen.gbParametros->findChild<QPlainTextEdit*>(QStringLiteral("UFS"));
    auto* button = screen.gbParametros->findChild<QToolButton*>(QStringLiteral("psqUFS"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(button, nullptr);
    // Existing text, so appending can be told from replacing.
    list->setPlainText(QStringLiteral("RJ"));

    QString chosen;
    ScriptedModal modal;
    // The first modal picks the second row of the results and confirms; the second cancels.
    modal.then([&](QDialog& dialog) {
        ASSERT_EQ(&dialog, F_PesquisaGlobal7);
        // Searching "Contendo" on the second column of the lookup's statement.
        EXPECT_EQ(F_PesquisaGlobal7->ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(F_PesquisaGlobal7->ComboBox1->currentText(), QStringLiteral("Estado"));
        db::ClientDataSet& rows = F_PesquisaGlobal7->Rows();
        ASSERT_GE(rows.RecordCount(), 2);
        rows.First();
        rows.Next();
        chosen = rows.FieldAt(0).Value().toString();
        F_PesquisaGlobal7->B_OKClick(F_PesquisaGlobal7->B_OK);
    });
    modal.then([&](QDialog&) { F_PesquisaGlobal7->B_CancelaClick(F_PesquisaGlobal7->B_Cancela); });

    // Focus is moved away before each click, so the checks show that the lookup returns focus to
    // the list.
    screen.edtDocumento->setFocus();
    button->click();
    ASSERT_EQ(modal.shown(), 1);
    ASSERT_FALSE(chosen.isEmpty());
    // The chosen code is appended on a new line below the existing text.
    EXPECT_EQ(list->toPlainText(), QStringLiteral("RJ\n") + chosen);
    EXPECT_EQ(screen.focusWidget(), list);

    screen.edtDocumento->setFocus();
    button->click();
    EXPECT_EQ(modal.shown(), 2);
    // Cancelling leaves the text as it was.
    EXPECT_EQ(list->toPlainText(), QStringLiteral("RJ\n") + chosen);
    EXPECT_EQ(screen.focusWidget(), list);
    // Both modals were closed by their scripts.
    EXPECT_EQ(modal.leftOpen(), 0);
}

TEST_P(PrintingScreen, F3InAListInputRunsItsRowsLookupAndNothingWithoutOne)
{
    // COM has a lookup and SEM has none, so SEM gets no psq button.
    const double id = panelTemplate(
        {{QStringLiteral("COM"), QStringLiteral("Lista de Valores"),
          QStringLiteral("SELECT C.UF \"UF\", C.NOME \"Nome\" FROM VELTA.CLIENTE C")},
         {QStringLiteral("SEM"), QStringLiteral("Lista de Valores"), {}}});
    TF_ImprimeDocumento screen;
    confirm(screen, id);
    auto* with = screen.gbParametros->findChild<QPlainTextEdit*>(QStringLiteral("COM"));
    auto* without = screen.gbParametros->findChild<QPlainTextEdit*>(QStringLiteral("SEM"));
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(screen.gbParametros->findChild<QWidget*>(QStringLiteral("psqSEM")), nullptr);

    ScriptedModal modal;
    modal.then([&](QDialog&) {
        F_PesquisaGlobal7->Rows().First();
        F_PesquisaGlobal7->B_OKClick(F_PesquisaGlobal7->B_OK);
    });
    // F3 on the input without a lookup, and F4 on the one with a lookup, both open nothing.
    QTest::keyClick(without, Qt::Key_F3);
    QTest::keyClick(with, Qt::Key_F4);
    EXPECT_EQ(modal.shown(), 0);
    EXPECT_TRUE(without->toPlainText().isEmpty());

    // F3 on COM runs its lookup. The first row goes into an empty list as a single line, with no
    // leading newline.
    QTest::keyClick(with, Qt::Key_F3);
    EXPECT_EQ(modal.shown(), 1);
    EXPECT_EQ(with->toPlainText().split(QLatin1Char('\n')).size(), 1);
    EXPECT_FALSE(with->toPlainText().isEmpty());
    EXPECT_TRUE(without->toPlainText().isEmpty());
}

// One suite per backend from test::backends(), each named by its backend string.
INSTANTIATE_TEST_SUITE_P(Backends, PrintingScreen, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
