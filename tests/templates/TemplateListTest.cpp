// The template list over a real session on every backend: who sees which templates, the
// group and folder headings, the new row, the folder check on saving and deleting.
#include "TemplateScreens.h"

#include "framework/data/DBGroupedGrid.h"
#include "session/SharedRoutines.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace velta;

namespace {

// Fixture for the template list tests; it adds helpers that read the grid as the user sees it,
// find a heading by its caption, and drive the mouse on a view. Session, list and database helpers
// come from TemplateScreens.
class TemplateList : public test::TemplateScreens {
protected:
    // The grid as text: one line per row in view order, headings as their captions, data
    // rows as "code|name", each indented by its depth; rows under a closed heading are left
    // out.
    QStringList shown()
    {
        // Filled by the recursive walk below in view order. At depth 0 the lines are group
        // headings, at depth 1 folder headings (two spaces) and at depth 2 template rows (four
        // spaces), as the expected list in the first test shows.
        QStringList lines;
        data::DBGroupedGrid* grid = list_->cxGrid1;
        QAbstractItemModel* m = grid->model();
        // A std::function is used because a plain lambda cannot name itself to recurse into the
        // children of a heading.
        const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent,
                                                                      int depth) {
            for (int r = 0; r < m->rowCount(parent); ++r) {
                const QModelIndex i = m->index(r, 0, parent);
                const QString indent(depth * 2, QLatin1Char(' '));
                // Only an expanded heading is walked into, so a closed heading keeps its own line
                // but hides its rows. Data rows join column 0 (code) and column 1 (description)
                // with a bar.
                if (grid->isHeading(i)) {
                    lines << indent + i.data().toString();
                    if (grid->isExpanded(i))
                        walk(i, depth + 1);
                } else {
                    lines << indent + i.data().toString() + QLatin1Char('|')
                                 + i.siblingAtColumn(1).data().toString();
                }
            }
        };
        // The invalid index is the model root, so the walk starts at the top-level group headings.
        walk({}, 0);
        return lines;
    }
    // The code as the grid shows it. The id is a double, and the 'f' format with 0 decimals prints
    // 12.0 as "12". Because templateId takes MIN, a repeated description gives the smallest id.
    QString code(const QString& description)
    {
        return QString::number(templateId(description), 'f', 0);
    }
    // Returns the first heading whose caption matches exactly. When none matches, it records a
    // non-fatal failure and returns an invalid index, so the test goes on and its later checks on
    // that index fail instead.
    QModelIndex heading(const QString& caption)
    {
        data::DBGroupedGrid* grid = list_->cxGrid1;
        for (const QModelIndex& h : grid->groupedModel()->headings())
            if (h.data().toString() == caption)
                return h;
        ADD_FAILURE() << "no heading " << caption.toStdString();
        return {};
    }
    static void doubleClick(QAbstractItemView* view, const QModelIndex& index)
    {
        // What the window system sends: press and release, then the second press as a
        // double-click.
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
};

// Runs as ANA, whose session lists both groups, and then as BRUNO. The caption strings must match
// exactly, including the accented text.
TEST_P(TemplateList, TemplatesStandUnderTheirGroupAndFolderForEachUser)
{
    EXPECT_EQ(list_->windowTitle(), QStringLiteral("Modelos de Documento"));
    EXPECT_EQ(list_->objectName(), QStringLiteral("F_ModeloDocumento"));
    // PROPOSTAS is a COMERCIAL folder without templates and has no heading here, so only folders
    // that hold templates get a heading. Groups and folders appear in the order shown.
    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("Grupo: COMERCIAL"),
                           QStringLiteral("  Pasta: PEDIDOS"),
                           QStringLiteral("    %1|Clientes e pedidos").arg(code(QStringLiteral("Clientes e pedidos"))),
                           QStringLiteral("    %1|Pedidos por período").arg(code(QStringLiteral("Pedidos por período"))),
                           QStringLiteral("    %1|Pedidos do cliente").arg(code(QStringLiteral("Pedidos do cliente"))),
                           QStringLiteral("Grupo: FINANCEIRO"),
                           QStringLiteral("  Pasta: CONTRATOS"),
                           QStringLiteral("    %1|Contrato de fornecimento").arg(code(QStringLiteral("Contrato de fornecimento"))),
                           QStringLiteral("  Pasta: RECIBOS"),
                           QStringLiteral("    %1|Faturamento por estado").arg(code(QStringLiteral("Faturamento por estado")))}));
    QAbstractItemModel* m = list_->cxGrid1->model();
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descrição"));
    // The column widths are checked as exact pixel values.
    EXPECT_EQ(list_->cxGrid1->columnWidth(0), 117);
    EXPECT_EQ(list_->cxGrid1->columnWidth(1), 471);
    // Letter paper with 12.7 mm margins is half an inch on each side, and the 6.35 mm header is a
    // quarter inch.
    const QPageLayout& page = list_->PrintGridLink1->layout;
    EXPECT_EQ(page.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(page.margins(QPageLayout::Millimeter), QMarginsF(12.7, 12.7, 12.7, 12.7));
    EXPECT_DOUBLE_EQ(list_->PrintGridLink1->headerMm, 6.35);
    EXPECT_EQ(list_->PrintGrid->CurrentLink(), list_->PrintGridLink1);

    // BRUNO is listed in COMERCIAL only; listed there a second time, he still sees each of
    // its templates once.
    execute(QStringLiteral("INSERT INTO VELTA.GRUPO_DOCUMENTO_USUARIO (ID_GRUPO_DOCUMENTO_USUARIO, "
                           "ID_GRUPO_DOCUMENTO, USUARIO) SELECT 990, ID_GRUPO_DOCUMENTO, 'BRUNO' "
                           "FROM VELTA.GRUPO_DOCUMENTO WHERE DESCRICAO = 'COMERCIAL'"));
    // login deletes the list and Global_Library and builds both again for BRUNO, so the checks
    // below read his session only.
    login(QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    // Three rows, the three PEDIDOS templates, rather than six: the second membership row, 990,
    // adds no duplicates. Five lines are one group heading, one folder heading and three
    // templates.
    EXPECT_EQ(list_->Main_CDS->RecordCount(), 3);
    EXPECT_EQ(shown().first(), QStringLiteral("Grupo: COMERCIAL"));
    EXPECT_EQ(shown().size(), 5);
}

TEST_P(TemplateList, HeadingsOpenAndCloseByMouseAndKeysAndOnlyATemplateRowOpensTheDetail)
{
    // The callback runs while the detail dialog is modal. It records which row was current when
    // the dialog opened and checks that the dialog is the template detail.
    ScriptedModal modal;
    QString opened;
    modal.then([&](QDialog& dlg) {
        opened = list_->Main_CDS->FieldByName(QStringLiteral("DESCRICAO")).AsString();
        EXPECT_EQ(dlg.objectName(), QStringLiteral("F_ModeloDocumentoDetalhe"));
    });
    data::DBGroupedGrid* grid = list_->cxGrid1;
    // The list must be the active window and the grid must have focus, or the key clicks below do
    // not reach the grid.
    QApplication::setActiveWindow(list_);
    grid->setFocus();
    const QModelIndex comercial = heading(QStringLiteral("Grupo: COMERCIAL"));
    ASSERT_TRUE(grid->isExpanded(comercial));

    // A double-click on a heading closes it and opens it again, and opens no detail.
    doubleClick(grid, comercial);
    EXPECT_FALSE(grid->isExpanded(comercial));
    doubleClick(grid, comercial);
    EXPECT_TRUE(grid->isExpanded(comercial));
    // shown() counts the detail openings; zero proves a double-click on a heading only toggles it.
    EXPECT_EQ(modal.shown(), 0);

    // Keys on the current heading: Left and "-" close it, Right and "+" open it.
    const QModelIndex recibos = heading(QStringLiteral("Pasta: RECIBOS"));
    grid->setCurrentIndex(recibos);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_FALSE(grid->isExpanded(recibos));
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_TRUE(grid->isExpanded(recibos));
    QTest::keyClick(grid, Qt::Key_Minus);
    EXPECT_FALSE(grid->isExpanded(recibos));
    QTest::keyClick(grid, Qt::Key_Plus);
    EXPECT_TRUE(grid->isExpanded(recibos));

    // Moving onto a template row makes it the list's current row; a double-click edits it.
    const QModelIndex faturamento = grid->groupedModel()->index(0, 0, recibos);
    grid->setCurrentIndex(faturamento);
    EXPECT_EQ(list_->CurrentTemplateId(), templateId(QStringLiteral("Faturamento por estado")));
    doubleClick(grid, faturamento);
    EXPECT_EQ(modal.shown(), 1);
    EXPECT_EQ(opened, QStringLiteral("Faturamento por estado"));

    // A closed heading stays closed when the list is read again.
    grid->collapse(heading(QStringLiteral("Grupo: FINANCEIRO")));
    // After the refresh the headings are looked up again by caption, because indexes taken before
    // the refresh may no longer be valid. FINANCEIRO must stay closed and COMERCIAL open.
    reread();
    EXPECT_FALSE(grid->isExpanded(heading(QStringLiteral("Grupo: FINANCEIRO"))));
    EXPECT_TRUE(grid->isExpanded(heading(QStringLiteral("Grupo: COMERCIAL"))));
}

// Opens the detail for a new row and answers No to the save question on leaving, so nothing is
// written.
TEST_P(TemplateList, ANewRowHasKindDAndItsNumberBeforeTheDetailShows)
{
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    double number = 0;
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        // Inside the callback the dataset is still in Insert, so the number and TIPO were set
        // before the dialog appeared.
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Insert);
        number = list_->CurrentTemplateId();
        EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("TIPO")).AsString(), QStringLiteral("D"));
        EXPECT_EQ(d.DBText1->text(), QString::number(number, 'f', 0));
        EXPECT_TRUE(d.cxDBRadioGroupTIPO->isEnabled());
        d.B_Sair->click(); // "Deseja gravar os dados alterados ?" answered No
    });
    dialogs.answer(QMessageBox::No);
    // The value is drawn from the sequence on the administrator's connection. The new row's number
    // must be greater, so it was taken from the same sequence afterwards.
    const double before = NextSequenceValue(*admin_, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO"));
    list_->B_Novo->Click();
    ASSERT_EQ(modal.shown(), 1);
    EXPECT_GT(number, before);
    // Cancelled, the row is gone but its number stays used.
    EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Browse);
    // Five rows are the demo templates ANA sees; the cancelled new row is not among them.
    EXPECT_EQ(list_->Main_CDS->RecordCount(), 5);
    EXPECT_TRUE(templateValue(number, QStringLiteral("DESCRICAO")).isNull());
    // The sequence is not rolled back by the cancel, so its next value still lies past the
    // discarded number.
    EXPECT_GT(NextSequenceValue(*admin_, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO")), number);
}

// CARLOS gets the base role but appears in no group's user list.
TEST_P(TemplateList, AUserInNoGroupSeesNothingAndCannotSave)
{
    createDatabaseUser(*admin_, QStringLiteral("CARLOS"), QStringLiteral("carlos"));
    grantDatabaseRole(*admin_, QStringLiteral("VELTA_USER"), QStringLiteral("CARLOS"));
    login(QStringLiteral("CARLOS"), QStringLiteral("carlos"));
    EXPECT_EQ(list_->Main_CDS->RecordCount(), 0);
    EXPECT_TRUE(list_->cxGrid1->groupedModel()->headings().isEmpty());
    // With no rows, New stays available while Edit is disabled.
    EXPECT_TRUE(list_->B_Novo->isEnabled());
    EXPECT_FALSE(list_->B_Altera->isEnabled());

    ScriptedDialogs dialogs;
    ScriptedModal modal;
    double number = 0;
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        number = list_->CurrentTemplateId();
        d.DBEditDESCRICAO->setFocus();
        QTest::keyClicks(d.DBEditDESCRICAO, QStringLiteral("recibo"));
        // Into a folder of a group that does not list him, then into none at all.
        type(d.DBEditID_GRUPO_DOCUMENTO_PASTA, QString::number(folderId(QStringLiteral("RECIBOS"))));
        d.B_Grava->click();
        EXPECT_TRUE(d.isVisible()) << "the detail stays open";
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Insert);
        // The typed "recibo" is held as "RECIBO", so the description is stored upper case.
        EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("RECIBO"));
        // With no folder at all the save is refused with the same message.
        list_->Main_CDS->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA")).Clear();
        d.B_Grava->click();
        EXPECT_TRUE(d.isVisible());
        // The answer is queued just before Sair, so it goes to the save question and not to the
        // refusals.
        dialogs.answer(QMessageBox::No);
        d.B_Sair->click();
    });
    list_->B_Novo->Click();
    // Two refusals, then the save question from Sair, in that order.
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("Usuário sem permissão nesta Pasta! "),
                                            QStringLiteral("Usuário sem permissão nesta Pasta! "),
                                            QStringLiteral("Deseja gravar os dados alterados ?")}));
    EXPECT_EQ(dialogs.requests().first().caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(dialogs.requests().first().icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.requests().first().buttons, MsgButtons(QMessageBox::Ok));
    // Nothing reached the database under the number the new row was given.
    EXPECT_TRUE(templateValue(number, QStringLiteral("DESCRICAO")).isNull());
}

// BRUNO's own folder is PEDIDOS, in COMERCIAL.
TEST_P(TemplateList, ARenameSavesSilentlyAndAMoveToAForeignFolderIsRefusedKeepingTheRow)
{
    login(QStringLiteral("BRUNO"), QStringLiteral("bruno"));
    const double id = templateId(QStringLiteral("Clientes e pedidos"));
    const double pedidos = folderId(QStringLiteral("PEDIDOS"));
    select(id);
    ScriptedDialogs dialogs;
    ScriptedModal modal;
    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        type(d.DBEditDESCRICAO, QStringLiteral("clientes"));
        d.B_Grava->click();
    });
    list_->B_Altera->Click();
    // A save that passes the folder check shows no dialog at all; the joined texts explain a
    // failure.
    EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(templateValue(id, QStringLiteral("DESCRICAO")).toString(), QStringLiteral("CLIENTES"));

    modal.then([&](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        // CONTRATOS belongs to FINANCEIRO, which does not list BRUNO.
        type(d.DBEditID_GRUPO_DOCUMENTO_PASTA, QString::number(folderId(QStringLiteral("CONTRATOS"))));
        d.B_Grava->click();
        EXPECT_TRUE(d.isVisible());
        // The refused row stays in Edit and keeps the foreign folder in memory, while the database
        // keeps PEDIDOS.
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Edit);
        EXPECT_EQ(list_->Main_CDS->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA")).AsFloat(),
                  folderId(QStringLiteral("CONTRATOS")));
        dialogs.answer(QMessageBox::No);
        d.B_Sair->click();
    });
    list_->B_Altera->Click();
    EXPECT_EQ(dialogs.texts().first(), QStringLiteral("Usuário sem permissão nesta Pasta! "));
    EXPECT_EQ(templateValue(id, QStringLiteral("ID_GRUPO_DOCUMENTO_PASTA")).toDouble(), pedidos);
}

// Answers Yes to the delete confirmation.
TEST_P(TemplateList, DeletingATemplateIssuesOnlyItsOwnDelete)
{
    ScriptedDialogs dialogs;
    dialogs.answer(QMessageBox::Yes);
    const double id = templateId(QStringLiteral("Pedidos do cliente"));
    select(id);
    QStringList statements;
    // The trace is on the session's connection, where the list writes, not on the administrator's.
    conn().setTraceEnabled(true);
    QObject::connect(&conn(), &db::Connection::traced, [&](const QString& line) {
        // SELECTs are dropped so only writes remain. simplified() collapses whitespace so the
        // prefix check below compares one-line text.
        if (!line.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
            statements << line.simplified();
    });
    list_->B_Exclui->Click();
    conn().setTraceEnabled(false);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Deseja excluir registro?")});
    const QStringList deletes = statements.filter(QStringLiteral("DELETE"), Qt::CaseInsensitive);
    // Exactly one DELETE: removing the template issues no other delete statement from the client.
    ASSERT_EQ(deletes.size(), 1) << statements.join('\n').toStdString();
    EXPECT_TRUE(deletes.first().startsWith(QLatin1String("DELETE FROM VELTA.MODELO_DOCUMENTO WHERE")))
        << deletes.first().toStdString();
    EXPECT_TRUE(templateValue(id, QStringLiteral("DESCRICAO")).isNull());
    // Four of the five demo templates remain in the list.
    EXPECT_EQ(list_->Main_CDS->RecordCount(), 4);
}

TEST_P(TemplateList, ThePrintedListCarriesTheHeadingsAndEveryTemplate)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // FINANCEIRO is closed first to show that printing ignores the on-screen state.
    list_->cxGrid1->collapse(heading(QStringLiteral("Grupo: FINANCEIRO")));
    // The backend name is part of the file name, so runs on different backends write different
    // files.
    const QString pdf = QDir(test::scratchDir()).filePath(QStringLiteral("lista-%1.pdf").arg(GetParam()));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_EQ(list_->PrintGridLink1->paint(printer), 1);
    QProcess text;
    // -layout keeps each printed row on one text line, and "-" sends the text to standard output.
    text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The run fails if pdftotext has not finished within 20 seconds.
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // Closed headings print open: a printed list names every template.
    for (const char* expected : {"Modelos de Documento", "Código", "Grupo: COMERCIAL",
                                 "Pasta: PEDIDOS", "Grupo: FINANCEIRO", "Pasta: RECIBOS",
                                 "Faturamento por estado", "Contrato de fornecimento"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                   << printed.toStdString();
}

// One instance per backend. The backend name becomes the test name suffix, so it must be valid in
// a gtest name.
INSTANTIATE_TEST_SUITE_P(Backends, TemplateList, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
