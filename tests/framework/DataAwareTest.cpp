/*
 * Tests binding data-aware widgets (DBEdit, DBText, DBCheckBox, DBRadioGroup) and the DataSetModel
 * grid model to a client dataset through the data source of a fixture chain. The tests drive both
 * sides. Moving, editing, cancelling, filtering or closing the dataset must show in the widgets at
 * once. Typing or clicking in a widget must put the row in Edit and write the field before Post.
 * Each test or case builds its own SQLite fixture, so no rows or dataset state carry over from one
 * case to the next. The locale helpers and the global short date format decide how numbers and
 * dates are shown and read.
 */
#include "db/DataSetFixture.h"
#include "framework/data/DataAware.h"
#include "framework/data/DataSetModel.h"
#include "session/GridStyles.h"
#include "session/ShortDate.h"

#include "LocaleScope.h"

#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace velta;
using velta::test::DataSetDb;

namespace {
// Builds every test string from UTF-8, so accented and plain literals are handled the same way.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

TEST(DataAware, EditFollowsTheRowAndWritesUpperCase)
{
    // The chain gives the client dataset (cds) and the data source (source) that the widgets bind
    // to; the dataset is opened before binding, so the edit shows the current row as soon as its
    // field is set.
    DataSetDb db(QStringLiteral("sqlite"));
    auto c = db.chain();
    c.cds->Open();
    data::DBEdit edit;
    edit.setDataSource(c.source.get());
    edit.setDataField(S("NOME"));
    edit.setCharCase(data::CharCase::UpperCase);
    EXPECT_EQ(edit.text(), S("ANA"));
    c.cds->Next();
    EXPECT_EQ(edit.text(), S("BIA"));

    edit.selectAll();
    // With UpperCase set, mixed-case keys must arrive converted, and the first key must move the
    // browsing dataset into Edit.
    QTest::keyClicks(&edit, S("beAtriz"));
    EXPECT_EQ(edit.text(), S("BEATRIZ"));
    EXPECT_EQ(c.cds->State(), db::DataSetState::Edit);
    c.cds->Post(); // the edit's text reaches the field before the row is posted
    EXPECT_EQ(c.cds->FieldByName(S("NOME")).AsString(), S("BEATRIZ"));
    // The post leaves one pending change, so posting alone does not clear the change count.
    EXPECT_EQ(c.cds->ChangeCount(), 1);

    // A value set in code shows at once; cancelling shows the row again.
    c.cds->Edit();
    // The field is written from code while the row is in Edit, and the bound edit must show the
    // new value without any call on the widget.
    c.cds->FieldByName(S("NOME")).setValue(S("B"));
    EXPECT_EQ(edit.text(), S("B"));
    c.cds->Cancel();
    EXPECT_EQ(edit.text(), S("BEATRIZ"));

    // A read-only field, or a closed dataset, cannot be typed into.
    c.cds->FieldByName(S("NOME")).setReadOnly(true);
    c.cds->Next();
    EXPECT_TRUE(edit.isReadOnly());
    QTest::keyClicks(&edit, S("x"));
    EXPECT_EQ(c.cds->State(), db::DataSetState::Browse);
    c.cds->Close();
    // Closing the dataset must empty the bound edit.
    EXPECT_EQ(edit.text(), QString());
}

TEST(DataAware, TypingOverASelectionReplacesIt)
{
    // One case per combination of column width, char case and starting state; every case types
    // over the whole selection of the first row, ANA.
    struct Case {
        const char* name;
        int size; // declared width of the text column (0: unknown)
        data::CharCase charCase;
        bool editing; // the row is already in edit state
        const char* typed;
        const char* expected;
    };
    // The last case shows the width cutting typed text: width 3 keeps "abc" of "abcdef". Width 0
    // sets no limit, and "XIS" is kept whole.
    const Case cases[] = {
        {"browsing, sized, upper case", 60, data::CharCase::UpperCase, false, "xis", "XIS"},
        {"browsing, unsized, upper case", 0, data::CharCase::UpperCase, false, "xis", "XIS"},
        {"browsing, sized, normal", 60, data::CharCase::Normal, false, "Xis", "Xis"},
        {"editing, sized, lower case", 60, data::CharCase::LowerCase, true, "XIS", "xis"},
        {"browsing, too long for the column", 3, data::CharCase::Normal, false, "abcdef", "abc"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DataSetDb db(QStringLiteral("sqlite"));
        auto c = db.chain();
        c.cds->Open();
        // The case's width is set on the field before any widget binds to it.
        c.cds->FieldByName(S("NOME")).setSize(k.size);
        data::DBEdit edit;
        // Char case is set here before the data source, the opposite order from the first test, so
        // both orders are covered.
        edit.setCharCase(k.charCase);
        edit.setDataSource(c.source.get());
        edit.setDataField(S("NOME"));
        ASSERT_EQ(edit.text(), S("ANA"));
        // In the editing case the row is put in Edit before typing; the state is still expected to
        // be Edit afterwards and the post to store the converted text.
        if (k.editing)
            c.cds->Edit();
        edit.selectAll();
        QTest::keyClicks(&edit, S(k.typed));
        EXPECT_EQ(edit.text(), S(k.expected));
        EXPECT_EQ(c.cds->State(), db::DataSetState::Edit);
        c.cds->Post();
        EXPECT_EQ(c.cds->FieldByName(S("NOME")).AsString(), S(k.expected));
    }
}

namespace {
// A table with a number with decimals, a whole number and a date, opened with those types.
struct NumbersAndDates {
    // Each instance builds its own fixture, so a post or a failed post in one case never reaches
    // the next.
    DataSetDb db{QStringLiteral("sqlite")};
    DataSetDb::Chain c;
    NumbersAndDates()
    {
        // The new table takes the fixture table's name plus "_ND" and is read through the same
        // chain, with the query's SQL replaced.
        const QString table = db.table() + QStringLiteral("_ND");
        db.main().Execute(S("CREATE TABLE %1 (ID NUMERIC(15) PRIMARY KEY, VALOR NUMERIC(15,2), "
                            "QTD INTEGER, DIA DATE)").arg(table));
        db.main().Execute(S("INSERT INTO %1 VALUES (1, 10.5, 1500, '2024-03-05')").arg(table));
        c = db.chain();
        c.query->setSQL(S("SELECT ID, VALOR, QTD, DIA FROM %1").arg(table));
        // The NUMERIC columns are declared Float here, so VALOR reads back through AsFloat. The
        // fields are added before Open so the dataset opens with them.
        c.cds->AddField(S("ID"), db::FieldType::Float);
        c.cds->AddField(S("VALOR"), db::FieldType::Float);
        c.cds->AddField(S("QTD"), db::FieldType::Integer);
        c.cds->AddField(S("DIA"), db::FieldType::Date);
        c.cds->Open();
    }
};
} // namespace

TEST(DataAware, NumbersAndDatesFollowTheLocaleAndTheShortDateFormat)
{
    struct Case {
        bool brazilian;
        const char* valor; // VALOR 10.5 as shown
        const char* typedValor;
        double typedValue;
    };
    // Each locale gets one typed value with a group separator and one without; "1.234,75" in the
    // Brazilian locale and "1,234.75" in English must both post as 1234.75.
    const Case cases[] = {
        {true, "10,5", "1.234,75", 1234.75},
        {true, "10,5", "7,25", 7.25},
        {false, "10.5", "1,234.75", 1234.75},
        {false, "10.5", "7.25", 7.25},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typedValor);
        // The locale object is held in a named variable for the whole iteration, so it stays in
        // force while the case's widgets format and parse.
        auto locale = k.brazilian ? velta::test::brazil() : velta::test::english();
        NumbersAndDates t;
        data::DBEdit valor, qtd, dia;
        data::DBText label;
        // Binds the three edits in one loop over (widget, field name) pairs.
        for (auto [w, name] : {std::pair<data::DBEdit*, const char*>{&valor, "VALOR"},
                               {&qtd, "QTD"}, {&dia, "DIA"}}) {
            w->setDataSource(t.c.source.get());
            w->setDataField(S(name));
        }
        label.setDataSource(t.c.source.get());
        label.setDataField(S("VALOR"));
        data::DataSetModel model(t.c.source.get());
        EXPECT_EQ(valor.text(), S(k.valor));
        EXPECT_EQ(label.text(), S(k.valor));
        // Model column 1 is VALOR because the query selects ID, VALOR, QTD, DIA in that order;
        // column 3 is DIA.
        EXPECT_EQ(model.data(model.index(0, 1)).toString(), S(k.valor));
        EXPECT_EQ(qtd.text(), S("1500")); // whole numbers without group separators
        // The date shows as 05/03/2024 under both locales, so the locale does not change the date
        // layout here.
        EXPECT_EQ(dia.text(), S("05/03/2024"));
        EXPECT_EQ(model.data(model.index(0, 3)).toString(), S("05/03/2024"));

        valor.selectAll();
        QTest::keyClicks(&valor, S(k.typedValor));
        dia.selectAll();
        QTest::keyClicks(&dia, S("31/12/2023"));
        // One post writes both VALOR and DIA, which were typed into two edits on the same row.
        t.c.cds->Post();
        EXPECT_DOUBLE_EQ(t.c.cds->FieldByName(S("VALOR")).AsFloat(), k.typedValue);
        EXPECT_EQ(t.c.cds->FieldByName(S("DIA")).Value().toDate(), QDate(2023, 12, 31));

        // A text that is not a number of this locale is refused when the row posts.
        qtd.selectAll();
        QTest::keyClicks(&qtd, S("12x"));
        EXPECT_THROW(t.c.cds->Post(), db::DbError);
        // The cancel after the refused post drops the bad text, and the edit must show the stored
        // 1500 again.
        t.c.cds->Cancel();
        EXPECT_EQ(qtd.text(), S("1500"));
    }

    // The short date format in force decides how dates show and are read.
    NumbersAndDates t;
    // A day/month/year format under the German locale gives dot separators, so 2024-03-05 shows as
    // 05.03.2024, and a typed "01.02.2025" is read with the same separators.
    SetShortDateFormat(S("dd/mm/yyyy"), QLocale(QLocale::German, QLocale::Germany));
    data::DBEdit dia;
    dia.setDataSource(t.c.source.get());
    dia.setDataField(S("DIA"));
    EXPECT_EQ(dia.text(), S("05.03.2024"));
    dia.selectAll();
    QTest::keyClicks(&dia, S("01.02.2025"));
    t.c.cds->Post();
    // The format is set back under the Brazilian locale before the last check, so the global
    // setting does not stay German after this test.
    SetShortDateFormat(S("dd/mm/yyyy"), QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(t.c.cds->FieldByName(S("DIA")).Value().toDate(), QDate(2025, 2, 1));
}

TEST(DataAware, LabelCheckBoxAndRadioGroupShowAndWrite)
{
    DataSetDb db(QStringLiteral("sqlite"));
    // OBS is set to S on row 1 and to N on row 2 before Open; the third row keeps its own OBS,
    // which matches neither value.
    db.main().Execute(S("UPDATE %1 SET OBS = 'S' WHERE ID = 1").arg(db.table()));
    db.main().Execute(S("UPDATE %1 SET OBS = 'N' WHERE ID = 2").arg(db.table()));
    auto c = db.chain();
    c.cds->Open();
    data::DBText label;
    label.setDataSource(c.source.get());
    label.setDataField(S("QTD"));
    data::DBCheckBox check;
    // The checked and unchecked values are set before binding, so the first row already shows
    // checked.
    check.setValueChecked(S("S"));
    check.setValueUnchecked(S("N"));
    check.setDataSource(c.source.get());
    check.setDataField(S("OBS"));
    data::DBRadioGroup radio;
    radio.setDataSource(c.source.get());
    radio.setDataField(S("NOME"));
    // Captions and values pair up by position: NOME ANA selects index 0 and BIA selects index 1. A
    // NOME that matches no value gives -1.
    radio.setItems({S("Ana"), S("Bia"), S("Outra")});
    radio.setValues({S("ANA"), S("BIA"), S("OUTRA")});

    EXPECT_EQ(label.text(), S("10"));
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(radio.ItemIndex(), 0);
    c.cds->Next();
    EXPECT_EQ(label.text(), S("20"));
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(radio.ItemIndex(), 1);
    c.cds->Next(); // CAIO: no item matches; OBS "o3" is neither value
    EXPECT_EQ(radio.ItemIndex(), -1);
    // A value that is neither "S" nor "N" shows as unchecked.
    EXPECT_FALSE(check.isChecked());

    // Clicking from the unmatched state writes the checked value "S" and puts the row in Edit.
    check.click();
    EXPECT_EQ(c.cds->State(), db::DataSetState::Edit);
    EXPECT_EQ(c.cds->FieldByName(S("OBS")).AsString(), S("S"));
    radio.findChildren<QRadioButton*>().at(2)->click();
    EXPECT_EQ(c.cds->FieldByName(S("NOME")).AsString(), S("OUTRA"));
    c.cds->Post();
    // Both widget writes land on the same row, so the post leaves a single change.
    EXPECT_EQ(c.cds->ChangeCount(), 1);
}

TEST(DataAware, GridModelShowsVisibleFieldsStylesAndFetchesMore)
{
    // The second argument gives the fixture 12 rows, which is the final row count reached below.
    DataSetDb db(QStringLiteral("sqlite"), 12);
    auto c = db.chain();
    // Packets of 5 rows, so the model starts with 5 rows and grows 5, 10, 12 as more are fetched.
    c.cds->setPacketRecords(5);
    c.cds->Open();
    // DOC is hidden and NOME relabelled before the model is built; the model must show only
    // visible fields, under their display labels.
    c.cds->FieldByName(S("DOC")).setVisible(false);
    c.cds->FieldByName(S("NOME")).setDisplayLabel(S("Nome"));
    data::DataSetModel model(c.source.get());
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), S("Nome"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), S("BIA"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), S("2"));
    // The numeric ID column is expected to be right-aligned.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    QTableView view;
    view.setModel(&model);
    // The style is applied to the view, but the backgrounds are read from the model, so the model
    // answers the alternating row colours and the header colour itself.
    data::applyGridStyle(&view, data::gridStyleFrom(defaultGridStyleSheet()));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(0xF1, 0xF0, 0xED));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(0xDE, 0xDE, 0xBC));
    EXPECT_EQ(view.palette().color(QPalette::Active, QPalette::Highlight), QColor(0x0A, 0x24, 0x6A));

    // The grid asks for more rows; the dataset fetches its next packet.
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 10);
    // The third packet has only the 2 rows left, and after it the model reports nothing more to
    // fetch.
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 12);
    EXPECT_FALSE(model.canFetchMore({}));

    // Edits show in the grid; a posted insertion and a filter reshape it.
    c.cds->First();
    c.cds->Edit();
    c.cds->FieldByName(S("NOME")).setValue(S("ANNA"));
    // An edit not yet posted must already show in the grid.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), S("ANNA"));
    c.cds->Post();
    c.cds->setFilter(S("QTD > 100"));
    // The filter leaves 2 of the 12 rows, and the model's row count must follow.
    c.cds->setFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    c.cds->Close();
    EXPECT_EQ(model.rowCount(), 0);
    // A closed dataset leaves the model with no rows and no columns.
    EXPECT_EQ(model.columnCount(), 0);
}
