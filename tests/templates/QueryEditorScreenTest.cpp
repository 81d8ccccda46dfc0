// The queries and parameters editor on every backend: what it shows, how its grids take new
// rows and write them at once, the lookup column that follows "Pesquisa", the SQL editor's
// keys, the check of a statement against the parameter rows, and the closing that waits for
// every stored query to pass.
#include "QueryEditorTest.h"

#include "session/SafeQueryCheck.h"
#include "session/SharedRoutines.h"

#include <QGroupBox>
#include <QHeaderView>
#include <Qsci/qscilexersql.h>

using namespace velta;

namespace {

// Adds three readers of a grid's model to the shared editor fixture: header texts, column widths
// in pixels and the display texts of one row.
class QueryEditor : public test::QueryEditorTest {
protected:
    QStringList headers(data::DBGrid* grid)
    {
        QStringList out;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            out << grid->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    QList<int> widths(data::DBGrid* grid)
    {
        QList<int> out;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            out << grid->columnWidth(c);
        return out;
    }
    // The texts of one grid row, as shown.
    QStringList rowTexts(data::DBGrid* grid, int row)
    {
        QStringList out;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            out << grid->model()->index(row, c).data().toString();
        return out;
    }
};

// ---- what the screen shows ---------------------------------------------------------------------

TEST_P(QueryEditor, ShowsTheTemplatesQueriesAndParametersOnTwoPages)
{
    // The key returned for CLIENTE becomes PEDIDO's master, and the grid then shows the name
    // CLIENTE. The 1 given for ESTADOS shows as its ticked "Pesquisa Parâmetros" box.
    const double master = addQuery(template_, QStringLiteral("CLIENTE"),
                                   QStringLiteral("SELECT * FROM VELTA.CLIENTE"));
    addQuery(template_, QStringLiteral("PEDIDO"),
             QStringLiteral("SELECT * FROM VELTA.PEDIDO\nWHERE ID_CLIENTE = :ID_CLIENTE"), 0, master);
    const double lookup = addQuery(template_, QStringLiteral("ESTADOS"),
                                   QStringLiteral("SELECT DISTINCT UF FROM VELTA.CLIENTE"), 1);
    // UFS is given order 2 and ESTADOS as its lookup. ID_CLIENTE's extra 1 shows as its ticked
    // Interno box (row 2, column 2) further down.
    addParameter(template_, QStringLiteral("UFS"), QStringLiteral("Lista de Valores"), {}, 2, 0, lookup);
    addParameter(template_, QStringLiteral("ID_CLIENTE"), QStringLiteral("Numérico"), {}, 1, 1);

    // open() shows the editor for template_ and returns it by reference; all later checks work on
    // that one instance.
    TF_ModeloDocumentoDetalheSQL& ed = open();
    EXPECT_EQ(ed.objectName(), QStringLiteral("F_ModeloDocumentoDetalheSQL"));
    EXPECT_EQ(ed.windowTitle(), QStringLiteral("Detalhes Comando SQL"));
    EXPECT_EQ(ed.size(), QSize(942, 508));
    // The '&' marks each tab's mnemonic letter.
    EXPECT_EQ(ed.PageControl1->tabText(0), QStringLiteral("C&onsultas"));
    EXPECT_EQ(ed.PageControl1->tabText(1), QStringLiteral("&Parâmetros"));
    EXPECT_EQ(ed.PageControl1->currentWidget(), ed.TabSheet1);
    EXPECT_EQ(ed.b_ValidaSQL->toolTip(), QStringLiteral("Executar Instrução SQL"));
    EXPECT_EQ(ed.GroupBox1->title(), QStringLiteral("Comando SQL"));

    // Queries: the new-row line, then each query with its master's name.
    EXPECT_EQ(headers(ed.cxGrid1), (QStringList{QStringLiteral("Nome"), QStringLiteral("Pesquisa Parâmetros"),
                                               QStringLiteral("Consulta Principal")}));
    EXPECT_EQ(widths(ed.cxGrid1), (QList<int>{428, 154, 321}));
    // Four rows: the "add a new record" line plus the three queries.
    ASSERT_EQ(ed.cxGrid1->model()->rowCount(), 4);
    EXPECT_EQ(ed.cxGrid1->model()->index(0, 0).data().toString(),
              QStringLiteral("Clique aqui para adicionar um novo registro"));
    // The new-row line spans all three columns as a single cell.
    EXPECT_EQ(ed.cxGrid1->columnSpan(0, 0), 3);
    // Row 2 is PEDIDO: its check column has no text, and its master column shows the master's name
    // rather than its key.
    EXPECT_EQ(rowTexts(ed.cxGrid1, 2), (QStringList{QStringLiteral("PEDIDO"), QString(), QStringLiteral("CLIENTE")}));
    EXPECT_EQ(ed.cxGrid1->model()->index(3, 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(ed.cxGrid1->model()->index(2, 1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The SQL of the current query, in the SQL editor.
    EXPECT_EQ(ed.MemoSql->text(), QStringLiteral("SELECT * FROM VELTA.CLIENTE"));
    // Moving the dataset's cursor replaces the SQL editor's text, so the editor follows the
    // current query record.
    ed.CDS_ModeloDocumentoQuery->Next();
    EXPECT_EQ(ed.MemoSql->text(), QStringLiteral("SELECT * FROM VELTA.PEDIDO\nWHERE ID_CLIENTE = :ID_CLIENTE"));

    // Parameters.
    ed.PageControl1->setCurrentWidget(ed.TabSheet2);
    EXPECT_EQ(headers(ed.cxGrid2),
              (QStringList{QStringLiteral("Ordem"), QStringLiteral("Nome"), QStringLiteral("Interno"),
                           QStringLiteral("Tipo"), QStringLiteral("Etiqueta"), QStringLiteral("Comprimento"),
                           QStringLiteral("Valor Inicial"), QStringLiteral("Pesquisa"), QStringLiteral("Pesquisa")}));
    // Nine columns; the last two are both headed "Pesquisa", the tick box and the chosen lookup
    // query.
    EXPECT_EQ(widths(ed.cxGrid2), (QList<int>{64, 139, 65, 66, 138, 100, 93, 77, 161}));
    ASSERT_EQ(ed.cxGrid2->model()->rowCount(), 3);
    // Row 1 is UFS: order 2, label UFS, length 50, lookup ticked, and the lookup shown by its
    // query's name, ESTADOS.
    EXPECT_EQ(rowTexts(ed.cxGrid2, 1),
              (QStringList{QStringLiteral("2"), QStringLiteral("UFS"), QString(), QStringLiteral("Lista de Valores"),
                           QStringLiteral("UFS"), QStringLiteral("50"), QString(), QStringLiteral("true"),
                           QStringLiteral("ESTADOS")}));
    EXPECT_EQ(rowTexts(ed.cxGrid2, 2)[7], QStringLiteral("false"));
    EXPECT_EQ(ed.cxGrid2->model()->index(2, 2).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // The SQL editor: SQL colouring, a four-digit gutter, tabs of four, a right margin, no
    // highlighted line.
    auto* lexer = qobject_cast<QsciLexerSQL*>(ed.MemoSql->lexer());
    ASSERT_NE(lexer, nullptr);
    EXPECT_NE(lexer->color(QsciLexerSQL::Keyword), lexer->color(QsciLexerSQL::Default));
    EXPECT_NE(lexer->color(QsciLexerSQL::Number), lexer->color(QsciLexerSQL::Default));
    EXPECT_NE(lexer->color(QsciLexerSQL::CommentLine), lexer->color(QsciLexerSQL::Default));
    EXPECT_NE(lexer->color(QsciLexerSQL::DoubleQuotedString), lexer->color(QsciLexerSQL::Default));
    EXPECT_NE(lexer->color(QsciLexerSQL::Operator), lexer->color(QsciLexerSQL::Default));
    const QFontMetrics digits(lexer->defaultFont(QsciLexerSQL::Default));
    // The gutter must be at least as wide as four digits in the lexer's default font.
    EXPECT_GE(ed.MemoSql->marginWidth(0), digits.horizontalAdvance(QStringLiteral("0000")));
    EXPECT_TRUE(ed.MemoSql->marginLineNumbers(0));
    EXPECT_EQ(ed.MemoSql->tabWidth(), 4);
    EXPECT_EQ(ed.MemoSql->edgeMode(), QsciScintilla::EdgeLine);
    // 0 means the line holding the caret is not highlighted.
    EXPECT_EQ(ed.MemoSql->SendScintilla(QsciScintilla::SCI_GETCARETLINEVISIBLE), 0);
    // Completion offers SELECT and WHERE, and the database's tables and columns.
    EXPECT_EQ(ed.MemoSql->completionsFor(QStringLiteral("sel")), QStringList{QStringLiteral("SELECT")});
    EXPECT_TRUE(ed.MemoSql->completionsFor(QStringLiteral("wh")).contains(QStringLiteral("WHERE")));
    EXPECT_TRUE(ed.MemoSql->completionsFor(QStringLiteral("CLI")).contains(QStringLiteral("CLIENTE")));
    EXPECT_TRUE(ed.MemoSql->completionsFor(QStringLiteral("VALOR_T")).contains(QStringLiteral("VALOR_TOTAL")));
    EXPECT_TRUE(ed.MemoSql->completionsFor(QStringLiteral("VELTA_US")).isEmpty());
}

// ---- new rows, written at once ------------------------------------------------------------------

TEST_P(QueryEditor, NewRowsTakeTheirKeysAndStartValuesAndAreWrittenWhenLeft)
{
    // dialogs records each message box the screen asks for during this test; answer() sets the
    // reply given to the next question.
    ScriptedDialogs dialogs;
    TF_ModeloDocumentoDetalheSQL& ed = open();
    // Counts the template's stored queries straight from the database, so it shows what was
    // written, not what the grid holds.
    const QString queries = QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE ID_MODELO_DOCUMENTO = :T");
    const db::Bindings tpl{{QStringLiteral("T"), template_}};

    // The add button starts a query row in its first cell.
    ed.b_Adiciona->Click();
    db::ClientDataSet* q = ed.CDS_ModeloDocumentoQuery;
    ASSERT_EQ(q->State(), db::DataSetState::Insert);
    const double key = q->FieldByName(QStringLiteral("ID_MODELO_DOCUMENTO_QUERY")).AsFloat();
    // The next value drawn is key + 1, so the row's key was taken from SQ_MODELO_DOCUMENTO_QUERY
    // when the insert started, not when it was posted.
    EXPECT_EQ(key + 1, NextSequenceValue(conn(), QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_QUERY")));
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID_MODELO_DOCUMENTO")).AsFloat(), template_);
    EXPECT_EQ(q->FieldByName(QStringLiteral("PESQUISA")).AsInteger(), 0);
    EXPECT_TRUE(q->FieldByName(QStringLiteral("ID_QUERY_MASTER")).IsNull());
    EXPECT_EQ(ed.cxGrid1->currentIndex().column(), 0);
    EXPECT_EQ(QApplication::focusWidget(), ed.cxGrid1);
    // type() ends with Enter, which moves on to the next cell.
    type(ed.cxGrid1, QStringLiteral("NOME"), QStringLiteral("CLIENTES"));
    // Enter moved on to the next cell.
    EXPECT_EQ(ed.cxGrid1->currentIndex().column(), 1);
    // Still 0: typing alone does not write the row.
    EXPECT_EQ(count(queries, tpl), 0);
    // The SQL typed here belongs to the row being inserted and is written together with it.
    typeSql(ed.MemoSql, QStringLiteral("SELECT * FROM VELTA.CLIENTE"));

    // The new-row line: entering it starts a row there; leaving it untouched drops it again.
    QTest::mouseClick(ed.cxGrid1->viewport(), Qt::LeftButton, {},
                      ed.cxGrid1->visualRect(ed.cxGrid1->model()->index(0, 0)).center());
    EXPECT_EQ(count(queries, tpl), 1); // the first row was posted and written on leaving it
    // The editor's text went into COMANDO_SQL of the same row, found by the key read at the start.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COMANDO_SQL FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE ID_MODELO_DOCUMENTO_QUERY = :K"),
                     {{QStringLiteral("K"), key}})
                  .toString(),
              QStringLiteral("SELECT * FROM VELTA.CLIENTE"));
    ASSERT_EQ(q->State(), db::DataSetState::Insert);
    EXPECT_EQ(ed.cxGrid1->gridModel()->insertRow(), 0);
    EXPECT_EQ(ed.cxGrid1->currentIndex(), ed.cxGrid1->model()->index(0, 0));
    ed.cxGrid1->setCurrentIndex(ed.cxGrid1->model()->index(1, 0)); // by the keyboard or mouse
    QTest::keyClick(ed.cxGrid1, Qt::Key_Down);
    QTest::keyClick(ed.cxGrid1, Qt::Key_Up);
    // Left untouched, the second insert was cancelled rather than posted: the dataset is browsing
    // and holds only the first record.
    EXPECT_EQ(q->State(), db::DataSetState::Browse);
    EXPECT_EQ(q->RecordCount(), 1);
    // Typed into, the line's row is kept; Down on the last row appends one below.
    QTest::mouseClick(ed.cxGrid1->viewport(), Qt::LeftButton, {},
                      ed.cxGrid1->visualRect(ed.cxGrid1->model()->index(0, 0)).center());
    type(ed.cxGrid1, QStringLiteral("NOME"), QStringLiteral("UFS"));
    toggle(ed.cxGrid1, QStringLiteral("PESQUISA"));
    // toggle() flips the box and stores 1 in the field at once.
    EXPECT_EQ(q->FieldByName(QStringLiteral("PESQUISA")).AsInteger(), 1);
    ed.cxGrid1->setCurrentIndex(ed.cxGrid1->model()->index(1, 0));
    // Moving to another row wrote the typed row: two queries are now stored.
    EXPECT_EQ(count(queries, tpl), 2);
    const int last = ed.cxGrid1->model()->rowCount() - 1;
    ed.cxGrid1->setCurrentIndex(ed.cxGrid1->model()->index(last, 0));
    QTest::keyClick(ed.cxGrid1, Qt::Key_Down);
    EXPECT_EQ(q->State(), db::DataSetState::Insert);
    // Down on the last row starts an insert below it, at last + 1, not on the new-row line.
    EXPECT_EQ(ed.cxGrid1->gridModel()->insertRow(), last + 1);

    // Parameters: the add button starts a row with its start values.
    ed.B_Adiciona1->Click();
    EXPECT_EQ(ed.PageControl1->currentWidget(), ed.TabSheet2);
    EXPECT_EQ(q->State(), db::DataSetState::Browse); // the untouched appended row was dropped
    EXPECT_EQ(count(queries, tpl), 2);
    db::ClientDataSet* p = ed.CDS_ModeloDocumentoParametro;
    ASSERT_EQ(p->State(), db::DataSetState::Insert);
    // Same rule as for queries: the key is drawn from SQ_MODELO_DOCUMENTO_PARAMETRO when the
    // insert starts.
    EXPECT_EQ(p->FieldByName(QStringLiteral("ID_MODELO_DOCUMENTO_PARAMETRO")).AsFloat() + 1,
              NextSequenceValue(conn(), QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_PARAMETRO")));
    EXPECT_EQ(p->FieldByName(QStringLiteral("ID_MODELO_DOCUMENTO")).AsFloat(), template_);
    EXPECT_EQ(p->FieldByName(QStringLiteral("PARAMETRO_INTERNO")).AsInteger(), 0);
    EXPECT_EQ(p->FieldByName(QStringLiteral("PESQUISA_DESCRICAO")).AsInteger(), 0);
    // TAMANHO starts at 50, and every field in the loop starts null.
    EXPECT_EQ(p->FieldByName(QStringLiteral("TAMANHO")).AsFloat(), 50);
    for (const char* empty : {"NOME", "TIPO", "LABEL", "VALOR_DEFAULT", "ORDEM", "ID_MODELO_DOCUMENTO_QUERY"})
        EXPECT_TRUE(p->FieldByName(QLatin1String(empty)).IsNull()) << empty;
    EXPECT_EQ(ed.cxGrid2->currentIndex().column(), 0);
    type(ed.cxGrid2, QStringLiteral("ORDEM"), QStringLiteral("1"));
    type(ed.cxGrid2, QStringLiteral("NOME"), QStringLiteral("DATA"));
    // The kind: one of the four texts, or any typed text.
    choose(ed.cxGrid2, QStringLiteral("TIPO"), QStringLiteral("Data"));
    EXPECT_EQ(p->FieldByName(QStringLiteral("TIPO")).AsString(), QStringLiteral("Data"));
    // Typed text replaces the chosen one and is stored exactly as typed.
    type(ed.cxGrid2, QStringLiteral("TIPO"), QStringLiteral("Outro"));
    EXPECT_EQ(p->FieldByName(QStringLiteral("TIPO")).AsString(), QStringLiteral("Outro"));
    ed.B_Adiciona1->Click(); // saves the row and starts another
    // Exactly one stored row carries the typed values together with the start values TAMANHO 50
    // and PARAMETRO_INTERNO 0.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VELTA.MODELO_DOCUMENTO_PARAMETRO WHERE "
                                   "ID_MODELO_DOCUMENTO = :T AND NOME = 'DATA' AND TIPO = 'Outro' "
                                   "AND TAMANHO = 50 AND PARAMETRO_INTERNO = 0 AND ORDEM = 1"),
                    tpl),
              1);

    // A row deleted through its button, after the question, is gone from the database.
    ed.PageControl1->setCurrentWidget(ed.TabSheet1);
    ASSERT_TRUE(q->Locate(QStringLiteral("NOME"), QStringLiteral("UFS")));
    // The reply must be set before the click, because the question is asked inside it.
    dialogs.answer(QMessageBox::Yes);
    ed.b_Exclui->Click();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Deseja excluir registro?"));
    // Back to one stored query: the deletion reached the database at once.
    EXPECT_EQ(count(queries, tpl), 1);
}

TEST_P(QueryEditor, ARowTheDatabaseRefusesIsShownAndStaysPending)
{
    ScriptedDialogs dialogs;
    addQuery(template_, QStringLiteral("CLIENTE"), QStringLiteral("SELECT 1 AS UM"));
    TF_ModeloDocumentoDetalheSQL& ed = open();
    // Someone else deletes the row meanwhile: the change finds no row to update.
    execute(QStringLiteral("DELETE FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE ID_MODELO_DOCUMENTO = :T"),
            {{QStringLiteral("T"), template_}});
    // The edited row no longer exists in the database, so writing it updates nothing.
    type(ed.cxGrid1, QStringLiteral("NOME"), QStringLiteral("CLIENTES"));
    // Clicking the new-row line leaves the edited row, which is what triggers the write.
    QTest::mouseClick(ed.cxGrid1->viewport(), Qt::LeftButton, {},
                      ed.cxGrid1->visualRect(ed.cxGrid1->model()->index(0, 0)).center());
    // Exactly one message, critical and with text, reports the failed write.
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_FALSE(dialogs.last().text.isEmpty());
    // The refused change stays in the dataset's change log instead of being dropped.
    EXPECT_EQ(ed.CDS_ModeloDocumentoQuery->ChangeCount(), 1);
}

// ---- the lookup column follows "Pesquisa" ------------------------------------------------------

TEST_P(QueryEditor, UncheckingPesquisaClearsAndLocksTheLookupColumn)
{
    const double estados = addQuery(template_, QStringLiteral("ESTADOS"),
                                    QStringLiteral("SELECT DISTINCT UF FROM VELTA.CLIENTE"), 1);
    // UFS has ESTADOS as its lookup; NOME has none. This gives one row with the lookup column open
    // and one with it locked.
    addParameter(template_, QStringLiteral("UFS"), QStringLiteral("Lista de Valores"), {}, 1, 0, estados);
    addParameter(template_, QStringLiteral("NOME"), QStringLiteral("Caracter"), {}, 2);
    TF_ModeloDocumentoDetalheSQL& ed = open();
    ed.PageControl1->setCurrentWidget(ed.TabSheet2);
    data::DBGrid* grid = ed.cxGrid2;
    db::ClientDataSet* p = ed.CDS_ModeloDocumentoParametro;
    const int lookup = grid->columnOf(QStringLiteral("ID_MODELO_DOCUMENTO_QUERY"));
    // True when the model reports the cell that cell() returns for the lookup column as not
    // editable.
    const auto locked = [&] {
        return !(grid->model()->flags(cell(grid, QStringLiteral("ID_MODELO_DOCUMENTO_QUERY")))
                 & Qt::ItemIsEditable);
    };
    // The plain background is that of the library's style 4.
    const QColor plain = Global_Library->cxStyle(4).background;
    const auto background = [&](int row) { return grid->model()->index(row, lookup).data(Qt::BackgroundRole).value<QColor>(); };

    // A row with a lookup: the column is open (in the grid's own colours, grey on even rows);
    // moving to a row without one locks it, in plain white.
    ASSERT_TRUE(p->Locate(QStringLiteral("NOME"), QStringLiteral("UFS")));
    EXPECT_FALSE(locked());
    // background is read for row 2 both times, so the colour of the whole column follows the
    // current row's lookup state, not each row's own.
    EXPECT_NE(background(2), plain);
    p->Next();
    EXPECT_TRUE(locked());
    EXPECT_EQ(background(2), plain);
    p->Prior();

    // Clearing the box writes 0 at once, empties the lookup and locks the column.
    toggle(grid, QStringLiteral("PESQUISA_DESCRICAO"));
    EXPECT_EQ(p->FieldByName(QStringLiteral("PESQUISA_DESCRICAO")).AsInteger(), 0);
    EXPECT_TRUE(p->FieldByName(QStringLiteral("ID_MODELO_DOCUMENTO_QUERY")).IsNull());
    // Row 1 is UFS; its box now reads "false".
    EXPECT_EQ(grid->model()->index(1, grid->columnOf(QStringLiteral("PESQUISA_DESCRICAO"))).data().toString(),
              QStringLiteral("false"));
    EXPECT_TRUE(locked());
    EXPECT_EQ(background(2), plain);
    // Ticking it opens the column again; a lookup query can be chosen.
    toggle(grid, QStringLiteral("PESQUISA_DESCRICAO"));
    EXPECT_FALSE(locked());
    // Enter in the last cell goes on to the next row: the row is saved with its choice.
    choose(grid, QStringLiteral("ID_MODELO_DOCUMENTO_QUERY"), QStringLiteral("ESTADOS"));
    EXPECT_EQ(p->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("NOME"));
    EXPECT_EQ(p->State(), db::DataSetState::Browse);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID_MODELO_DOCUMENTO_QUERY FROM VELTA.MODELO_DOCUMENTO_PARAMETRO "
                                    "WHERE NOME = 'UFS' AND ID_MODELO_DOCUMENTO = :T"),
                     {{QStringLiteral("T"), template_}})
                  .toDouble(),
              estados);

    // A mouse click on the box writes it as well.
    p->Prior();
    const QRect box = grid->visualRect(grid->model()->index(1, grid->columnOf(QStringLiteral("PESQUISA_DESCRICAO"))));
    // The click lands 10 px from the cell's left edge, at mid-height, and toggles the box just as
    // toggle() does.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    EXPECT_EQ(p->FieldByName(QStringLiteral("PESQUISA_DESCRICAO")).AsInteger(), 0);
    EXPECT_TRUE(locked());
}

TEST_P(QueryEditor, LookupChoicesAreReadAgainWhenTheParameterPageIsShown)
{
    // The template has no queries yet, so there is no lookup to offer.
    addParameter(template_, QStringLiteral("UFS"), QStringLiteral("Lista de Valores"), {}, 1);
    TF_ModeloDocumentoDetalheSQL& ed = open();
    // Empty when opened: no query is ticked as a lookup.
    EXPECT_EQ(ed.CDS_Pesquisa->RecordCount(), 0);
    ed.b_Adiciona->Click();
    type(ed.cxGrid1, QStringLiteral("NOME"), QStringLiteral("ESTADOS"));
    toggle(ed.cxGrid1, QStringLiteral("PESQUISA"));
    // Showing the parameter page saves the row being written and offers it.
    ed.PageControl1->setCurrentWidget(ed.TabSheet2);
    // Showing the page both wrote the pending query row and read the choices again, so ESTADOS is
    // offered.
    ASSERT_EQ(ed.CDS_Pesquisa->RecordCount(), 1);
    EXPECT_EQ(ed.CDS_Pesquisa->FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("ESTADOS"));
    // The master choices are those of the showing.
    EXPECT_EQ(ed.CDS_QueryMaster->RecordCount(), 0);
}

// ---- keys ---------------------------------------------------------------------------------------

TEST_P(QueryEditor, EnterBreaksTheLineInTheSqlEditorAndMovesOnInTheGrids)
{
    addQuery(template_, QStringLiteral("CLIENTE"), QStringLiteral("SELECT 1"));
    TF_ModeloDocumentoDetalheSQL& ed = open();
    ed.MemoSql->setFocus();
    // While the SQL editor has focus KeyPreview is off, so Return reaches the editor and breaks
    // the line instead of moving to the next cell.
    EXPECT_FALSE(ed.KeyPreview());
    // Column 8 is the end of "SELECT 1", so Return appends a newline and the text has two lines.
    ed.MemoSql->setCursorPosition(0, 8);
    QTest::keyClick(ed.MemoSql, Qt::Key_Return);
    EXPECT_EQ(ed.MemoSql->text(), QStringLiteral("SELECT 1\n"));
    EXPECT_EQ(ed.MemoSql->lines(), 2);
    EXPECT_EQ(QApplication::focusWidget(), ed.MemoSql);

    ed.cxGrid1->setFocus();
    // With the grid focused, KeyPreview is on again and Return moves from cell to cell.
    EXPECT_TRUE(ed.KeyPreview());
    // Leaving the editor wrote its text into the row.
    EXPECT_EQ(ed.CDS_ModeloDocumentoQuery->FieldByName(QStringLiteral("COMANDO_SQL")).AsString(),
              QStringLiteral("SELECT 1\n"));
    // Return moves from column 0 to 1 and then to 2, and focus stays on the grid.
    goTo(ed.cxGrid1, QStringLiteral("NOME"));
    QTest::keyClick(ed.cxGrid1, Qt::Key_Return);
    EXPECT_EQ(ed.cxGrid1->currentIndex().column(), 1);
    QTest::keyClick(ed.cxGrid1, Qt::Key_Return);
    EXPECT_EQ(ed.cxGrid1->currentIndex().column(), 2);
    EXPECT_EQ(QApplication::focusWidget(), ed.cxGrid1);
}

// ---- the check -----------------------------------------------------------------------------------

TEST_P(QueryEditor, MarkersTakeTheirParameterRowsKindAndValueByTheWholeName)
{
    ScriptedDialogs dialogs;
    // DATA_INICIAL comes first: a marker DATA must not take it.
    addParameter(template_, QStringLiteral("DATA_INICIAL"), QStringLiteral("Numérico"), QStringLiteral("5"), 1);
    addParameter(template_, QStringLiteral("DATA"), QStringLiteral("Data"), {}, 2);
    addParameter(template_, QStringLiteral("NOME"), QStringLiteral("Caracter"), {}, 3);
    addParameter(template_, QStringLiteral("QTD"), QStringLiteral("Numérico"), {}, 4);
    addParameter(template_, QStringLiteral("UFS"), QStringLiteral("Lista de Valores"), {}, 5);
    addParameter(template_, QStringLiteral("UF"), QStringLiteral("Lista de Valores"), QStringLiteral("SP"), 6);
    // The type is written in capitals here. It binds as Unknown, whereas QTD's "Numérico" binds as
    // Float, so the type text is matched exactly.
    addParameter(template_, QStringLiteral("OUTRO"), QStringLiteral("NUMÉRICO"), QStringLiteral("7"), 7);
    TF_ModeloDocumentoDetalheSQL& ed = open();

    struct Case {
        QString where;          // appended to the statement
        bool valid;
        QString marker;         // the marker looked at (empty: none)
        db::ParamType type;
        QVariant value;         // invalid: no value
    };
    // The cases trace each kind. Caracter without a start value binds " ". Numérico without one
    // binds 1.0, and with "5" binds the text "5" as Float. Data binds today's date. A list binds
    // its start value "SP" as Unknown, or nothing at all, which fails.
    const Case cases[] = {
        {QString(), true, {}, db::ParamType::Unknown, {}},
        {QStringLiteral("C.NOME <> :NOME"), true, QStringLiteral("NOME"), db::ParamType::String, QStringLiteral(" ")},
        {QStringLiteral("C.ID_CLIENTE <> :qtd"), true, QStringLiteral("QTD"), db::ParamType::Float, 1.0},
        {QStringLiteral("C.ID_CLIENTE > (SELECT COUNT(*) FROM VELTA.PEDIDO P WHERE P.DATA_PEDIDO <= :DATA)"), true,
         QStringLiteral("DATA"), db::ParamType::Date, QDate::currentDate()},
        {QStringLiteral("C.ID_CLIENTE <> :DATA_INICIAL"), true, QStringLiteral("DATA_INICIAL"), db::ParamType::Float,
         QStringLiteral("5")},
        {QStringLiteral("C.UF = :UF"), true, QStringLiteral("UF"), db::ParamType::Unknown, QStringLiteral("SP")},
        {QStringLiteral("C.ID_CLIENTE <> :OUTRO"), true, QStringLiteral("OUTRO"), db::ParamType::Unknown,
         QStringLiteral("7")},
        // A list without an initial value has no value: the statement cannot run.
        {QStringLiteral("C.UF = :UFS"), false, QStringLiteral("UFS"), db::ParamType::Unknown, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        const QString sql = QStringLiteral("SELECT C.NOME FROM VELTA.CLIENTE C")
                            + (c.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c.where);
        // validaSql returns whether the statement passed; LastCheckError is printed when it did
        // not.
        EXPECT_EQ(ed.validaSql(sql), c.valid) << ed.LastCheckError().toStdString();
        if (c.marker.isEmpty())
            continue;
        // The marker is looked up in the parameters of the test query qryTesteSql. :qtd is found
        // as "QTD", so marker names match without case.
        const db::Param& p = ed.qryTesteSql->Params().ParamByName(c.marker);
        EXPECT_EQ(p.DataType(), c.type);
        EXPECT_EQ(p.Bound(), c.value.isValid());
        if (c.value.isValid()) {
            EXPECT_EQ(p.Value(), c.value);
        }
        // The parameter grid stands on the row found.
        EXPECT_EQ(ed.CDS_ModeloDocumentoParametro->FieldByName(QStringLiteral("NOME")).AsString(), c.marker);
    }
    // None of these cases raised a message box.
    EXPECT_TRUE(dialogs.requests().isEmpty());

    // A statement that does not open is not valid, markers or not.
    EXPECT_FALSE(ed.validaSql(QStringLiteral("SELECT C.NADA FROM VELTA.CLIENTE C")));
    EXPECT_FALSE(ed.LastCheckError().isEmpty());
    // A marker without a row: said once per marker, and the statement fails.
    EXPECT_FALSE(ed.validaSql(QStringLiteral("SELECT C.NOME FROM VELTA.CLIENTE C WHERE C.NOME = :FALTA "
                                             "OR C.NOME = :NOME OR C.UF = :SOBRA OR C.UF = :falta")));
    // FALTA occurs twice, as :FALTA and :falta, but is reported once. NOME has a row and raises
    // nothing. The messages follow each marker's first appearance.
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("O Parâmetro FALTA não foi encontrado no cadastro."),
                                            QStringLiteral("O Parâmetro SOBRA não foi encontrado no cadastro.")}));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
}

TEST_P(QueryEditor, TheCheckButtonTakesTheUnsavedTextAndShowsTheDatabasesOwnError)
{
    ScriptedDialogs dialogs;
    addQuery(template_, QStringLiteral("CLIENTE"), QStringLiteral("SELECT * FROM VELTA.CLIENTE"));
    TF_ModeloDocumentoDetalheSQL& ed = open();
    // typeSql changes only the editor text; the row is not saved.
    typeSql(ed.MemoSql, QStringLiteral("SELECT C.NOME FROM VELTA.CLIENTE C"));
    // The button checks the editor's current text, not the stored COMANDO_SQL.
    ed.b_ValidaSQL->Click();
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Comando correto!"));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Information);
    EXPECT_EQ(ed.LastCheckColumns().size(), 1);

    typeSql(ed.MemoSql, QStringLiteral("SELECT C.NOME FROM VELTA.CLIENTES C"));
    ed.b_ValidaSQL->Click();
    // Database errors share one general text; the database's own message, naming "clientes", goes
    // in the details.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Sql com erro na estrutura!"));
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(dialogs.last().details.contains(QStringLiteral("clientes"), Qt::CaseInsensitive))
        << dialogs.last().details.toStdString();
    // A statement that would write is refused, and says why.
    typeSql(ed.MemoSql, QStringLiteral("DELETE FROM VELTA.CLIENTE"));
    ed.b_ValidaSQL->Click();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Sql com erro na estrutura!"));
    EXPECT_FALSE(dialogs.last().details.isEmpty());
    // CLIENTE still has rows, so the refused DELETE never ran.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM VELTA.CLIENTE")), 0);
    // Nothing of the edit was saved by checking it.
    EXPECT_EQ(ed.CDS_ModeloDocumentoQuery->State(), db::DataSetState::Edit);
    // The stored SQL is still the original, although three different texts were checked.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COMANDO_SQL FROM VELTA.MODELO_DOCUMENTO_QUERY WHERE NOME = 'CLIENTE' "
                                    "AND ID_MODELO_DOCUMENTO = :T"),
                     {{QStringLiteral("T"), template_}})
                  .toString(),
              QStringLiteral("SELECT * FROM VELTA.CLIENTE"));
}

// ---- closing -------------------------------------------------------------------------------------

TEST_P(QueryEditor, AFailingStoredQueryKeepsTheScreenOpenUntilCorrectedOrDeleted)
{
    ScriptedDialogs dialogs;
    addQuery(template_, QStringLiteral("CLIENTE"), QStringLiteral("SELECT * FROM VELTA.CLIENTE"));
    addQuery(template_, QStringLiteral("ERRADA"), QStringLiteral("SELECT * FROM VELTA.NADA"), 1);
    // OUTRA's key is kept so the row can be found and deleted later; "SELEC 1" cannot pass.
    const double outra = addQuery(template_, QStringLiteral("OUTRA"), QStringLiteral("SELEC 1"));
    TF_ModeloDocumentoDetalheSQL& ed = open();

    // The OK button, the Cancel button and the window's close box, each wrapped so the loop can
    // try them in turn.
    const QList<std::pair<const char*, std::function<void()>>> ways{
        {"OK", [&] { ed.B_OK->Click(); }},
        {"Cancela", [&] { ed.B_Cancela->Click(); }},
        {"close box", [&] { ed.close(); }},
    };
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        dialogs.clear();
        close();
        EXPECT_TRUE(ed.isVisible());
        // Only one message although OUTRA fails too: the closing check stops at ERRADA, the first
        // failing query.
        ASSERT_EQ(dialogs.requests().size(), 1);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("Comando ERRADA com erro."));
        EXPECT_EQ(dialogs.last().caption, QStringLiteral(".:: Advertência ::."));
        EXPECT_EQ(dialogs.last().icon, QMessageBox::Critical);
        EXPECT_TRUE(dialogs.last().details.contains(QStringLiteral("nada"), Qt::CaseInsensitive));
    }

    // Corrected, the next failing query stops the closing; deleted, it no longer does.
    ASSERT_TRUE(ed.CDS_ModeloDocumentoQuery->Locate(QStringLiteral("NOME"), QStringLiteral("ERRADA")));
    // Replacing ERRADA's SQL with a valid one lets the next failing query, OUTRA, stop the
    // closing.
    typeSql(ed.MemoSql, QStringLiteral("SELECT DISTINCT UF FROM VELTA.CLIENTE"));
    dialogs.clear();
    ed.B_OK->Click(); // saves the row being written, then checks
    EXPECT_TRUE(ed.isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Comando OUTRA com erro.")});
    // The row is found by the key saved when it was added, then deleted after the answered
    // question.
    ASSERT_TRUE(ed.CDS_ModeloDocumentoQuery->Locate(QStringLiteral("ID_MODELO_DOCUMENTO_QUERY"), outra));
    dialogs.answer(QMessageBox::Yes);
    ed.b_Exclui->Click();
    dialogs.clear();
    ed.B_OK->Click();
    EXPECT_FALSE(ed.isVisible());
    // With every stored query passing, OK closes the screen with ResultOK and no message.
    EXPECT_EQ(ed.result(), TCF_Dialog_Form7::ResultOK);
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_P(QueryEditor, ATemplateWhoseQueriesAllOpenClosesAtOnceEvenWithoutParameters)
{
    ScriptedDialogs dialogs;
    addQuery(template_, QStringLiteral("CLIENTE"), QStringLiteral("SELECT * FROM VELTA.CLIENTE"));
    addQuery(template_, QStringLiteral("ESTADOS"), QStringLiteral("SELECT DISTINCT UF FROM VELTA.CLIENTE"), 1);
    TF_ModeloDocumentoDetalheSQL& ed = open();
    ed.B_Cancela->Click();
    EXPECT_FALSE(ed.isVisible());
    // Cancel also runs the check; with both queries opening, it closes at once with ResultCancel.
    EXPECT_EQ(ed.result(), TCF_Dialog_Form7::ResultCancel);
    EXPECT_TRUE(dialogs.requests().isEmpty());

    // Without parameter rows, a stored query with a marker does not pass.
    addQuery(template_, QStringLiteral("PEDIDO"),
             QStringLiteral("SELECT * FROM VELTA.PEDIDO WHERE ID_CLIENTE = :ID_CLIENTE"));
    // A new editor is opened so that it reads the query just added.
    TF_ModeloDocumentoDetalheSQL& again = open();
    again.B_OK->Click();
    EXPECT_TRUE(again.isVisible());
    // The missing-row message comes from the check of the marker itself; the closing then reports
    // the query it failed.
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("O Parâmetro ID_CLIENTE não foi encontrado no cadastro."),
                                            QStringLiteral("Comando PEDIDO com erro.")}));
}

TEST_P(QueryEditor, AQueryThatRunsForMinutesFailsTheCheckAtTheBound)
{
    ScriptedDialogs dialogs;
    addQuery(template_, QStringLiteral("LENTA"),
             QStringLiteral("WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < 10000000000)\n"
                            "SELECT COUNT(*) AS TOTAL FROM N"));
    // The 300 ms bound is set before the screen opens and applies to both the button's check and
    // the closing check.
    conn().Params().setValue(QLatin1String(kQueryCheckTimeoutParam), QStringLiteral("300"));
    TF_ModeloDocumentoDetalheSQL& ed = open();
    ed.b_ValidaSQL->Click();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Sql com erro na estrutura!"));
    EXPECT_EQ(dialogs.last().details,
              QStringLiteral("A consulta foi interrompida: passou do tempo limite de 300 ms sem terminar."));
    // Closing re-checks LENTA, which times out again, so the screen stays open.
    ed.close();
    EXPECT_TRUE(ed.isVisible());
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Comando LENTA com erro."));
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryEditor, ::testing::ValuesIn(test::backends()),
                         [](const auto& info) { return info.param.toStdString(); });

} // namespace
