// The validating data-aware edit: CPF and CNPJ rules, numeric typing, the check on leaving.
#include "LookupDb.h"
#include "db/DataSource.h"
#include "framework/DialogService.h"
#include "lookup/vlDBEdit.h"

#include <QHBoxLayout>
#include <QTest>

using namespace velta;

// CpfValido accepts empty text or text of only spaces, dots and hyphens. Otherwise it needs
// exactly eleven digits whose two last digits fit the check, and any other character, such as "/"
// or "a", fails.
TEST(TaxpayerNumbers, CpfRule)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // "111.444.777-53" has the right digits with its two check digits swapped, so it fails.
    const Case cases[] = {
        {"", true},
        {" .-", true},
        {"111.444.777-35", true},
        {"11144477735", true},
        {"111 444 777 35", true},
        {"111.444.777-36", false},
        {"111.444.777-53", false},
        {"111.444.777/35", false},
        {"/", false},
        {"11111111111", true}, // all digits equal: passes when the check digits fit
        {"00000000000", true},
        {"1114447773", false},
        {"111444777350", false},
        {"111.444.777-3a", false},
        {"529.982.247-25", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CpfValido(QString::fromUtf8(c.text)), c.valid) << c.text;
}

// CnpjValido also allows "/" as a separator but rejects a comma, and it needs exactly fourteen
// digits whose check digits fit.
TEST(TaxpayerNumbers, CnpjRule)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Swapping the check digits ("-18") fails, just as changing one does ("-82").
    const Case cases[] = {
        {"", true},
        {" -./", true},
        {"11.222.333/0001-81", true},
        {"11222333000181", true},
        {"11.222.333/0001-82", false},
        {"11.222.333/0001-18", false},
        {"1122233300018", false}, // 13 digits
        {"112223330001811", false},
        {"11.222.333/0001-8x", false},
        {"11,222,333/0001-81", false},
        {"00000000000000", true},
        {"45.997.418/0001-53", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CnpjValido(QString::fromUtf8(c.text)), c.valid) << c.text;
}

// NumericKey returns the key to insert, or a null QChar to drop it. Digits pass, and either "." or
// "," becomes the given separator unless the current text already holds one.
TEST(NumericTyping, KeepsDigitsAndOneDecimalSeparator)
{
    const QChar comma(QLatin1Char(','));
    EXPECT_EQ(NumericKey(QLatin1Char('7'), QString(), comma), QLatin1Char('7'));
    EXPECT_EQ(NumericKey(QLatin1Char('.'), QStringLiteral("12"), comma), comma);
    EXPECT_EQ(NumericKey(QLatin1Char(','), QStringLiteral("12"), QLatin1Char('.')), QLatin1Char('.'));
    EXPECT_TRUE(NumericKey(QLatin1Char('.'), QStringLiteral("12,5"), comma).isNull());
    EXPECT_TRUE(NumericKey(QLatin1Char('-'), QString(), comma).isNull());
    EXPECT_TRUE(NumericKey(QLatin1Char('a'), QString(), comma).isNull());
    EXPECT_TRUE(NumericKey(QLatin1Char(' '), QString(), comma).isNull());
    // Control characters other than backspace and return are dropped, so pasting with Ctrl+V
    // cannot bring in other text.
    EXPECT_TRUE(NumericKey(QChar(0x16), QString(), comma).isNull()); // Ctrl+V
    EXPECT_EQ(NumericKey(QLatin1Char('\b'), QString(), comma), QLatin1Char('\b'));
    EXPECT_EQ(NumericKey(QLatin1Char('\r'), QString(), comma), QLatin1Char('\r'));
}

namespace {

// EditScreen builds an SQLite database with one CLIENTE row whose DOC is empty, then binds the
// edit to DOC through an open dataset. The second line edit is there so focus can leave the edit.
struct EditScreen {
    EditScreen()
        : db(QStringLiteral("sqlite"))
        , items(db.conn.get())
        , source(&items)
    {
        db.conn->Execute(QStringLiteral("CREATE TABLE CLIENTE (ID INTEGER PRIMARY KEY, DOC VARCHAR(20), VALOR VARCHAR(20))"));
        db.conn->Execute(QStringLiteral("INSERT INTO CLIENTE (ID, DOC, VALOR) VALUES (1, '', '')"));
        items.setCommandText(QStringLiteral("SELECT ID, DOC, VALOR FROM CLIENTE"));
        items.Open();
        auto* layout = new QHBoxLayout(&window);
        edit = new TvlDBEdit;
        edit->setDataSource(&source);
        edit->setDataField(QStringLiteral("DOC"));
        layout->addWidget(edit);
        other = new QLineEdit;
        layout->addWidget(other);
        // The window must be shown and active, or the focus changes that start the check on
        // leaving would not arrive.
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The declaration order is the construction order: items needs db's connection, and source
    // needs items.
    velta::test::LookupDb db;
    db::SimpleDataSet items;
    db::DataSource source;
    // window owns edit and other through its layout and deletes them; the raw pointers are for the
    // test's use only.
    QWidget window;
    TvlDBEdit* edit;
    QLineEdit* other;
};

} // namespace

TEST(ValidatingEdit, NumberTypingUsesTheRegionalDecimalSeparator)
{
    const QLocale saved;
    // The Brazilian locale makes the comma the decimal separator; the previous default is put back
    // at the end.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EditScreen s;
    s.edit->CorvantaOptions().Number = true;
    s.edit->setFocus();
    // The keys resolve step by step: "-" is dropped, "1" is kept, "a" is dropped, "2" is kept, "."
    // becomes ",", the space is dropped, "5" is kept, the next "." and "," are refused as a second
    // separator, and "9" is kept, giving "12,59".
    QTest::keyClicks(s.edit, QStringLiteral("-1a2. 5.,9"));
    EXPECT_EQ(s.edit->text(), QStringLiteral("12,59"));
    // Backspace still deletes, removing the "9"; the Left arrow moves the cursor without changing
    // the text.
    QTest::keyClick(s.edit, Qt::Key_Backspace);
    QTest::keyClick(s.edit, Qt::Key_Left);
    EXPECT_EQ(s.edit->text(), QStringLiteral("12,5"));
    QLocale::setDefault(saved);
}

TEST(ValidatingEdit, InvalidCnpjWarnsButTheTextIsStillWritten)
{
    EditScreen s;
    ScriptedDialogs dialogs;
    auto& o = s.edit->CorvantaOptions();
    o.Types = TTipo::Cnpj;
    o.Validate = true;
    s.edit->setFocus();
    // Thirteen digits are one short of a CNPJ.
    QTest::keyClicks(s.edit, QStringLiteral("1122233300018"));
    // Moving focus away runs the check. The warning appears, yet the value is still written to the
    // DOC field, and focus comes back with the whole text selected.
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialogs.texts(), QStringList{"O CNPJ Informado é Inválido !"});
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_EQ(s.items.FieldByName(QStringLiteral("DOC")).AsString(), QStringLiteral("1122233300018"));
    EXPECT_EQ(QApplication::focusWidget(), s.edit);
    EXPECT_EQ(s.edit->selectedText(), s.edit->text());

    // A valid number passes silently; with Validate off nothing is checked.
    s.edit->setText(QStringLiteral("11.222.333/0001-81"));
    s.other->setFocus(Qt::TabFocusReason);
    // With Validate off, "123" leaves the edit with no warning.
    o.Types = TTipo::Cpf;
    o.Validate = false;
    s.edit->setFocus();
    s.edit->setText(QStringLiteral("123"));
    s.other->setFocus(Qt::TabFocusReason);
    o.Validate = true;
    s.edit->setFocus();
    // The "/" makes the CPF fail, so the list ends with exactly two warnings.
    s.edit->setText(QStringLiteral("111.444.777/35"));
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialogs.texts(), (QStringList{"O CNPJ Informado é Inválido !", "O CPF Informado é Inválido !"}));
}

TEST(ValidatingEdit, AssignCopiesTypesAndNumberOnly)
{
    TvlDBEdit a, b;
    a.CorvantaOptions().Types = TTipo::Cpf;
    a.CorvantaOptions().Number = true;
    a.CorvantaOptions().Validate = true;
    // setCorvantaOptions copies Types and Number but leaves Validate at false.
    b.setCorvantaOptions(a.CorvantaOptions());
    EXPECT_EQ(b.CorvantaOptions().Types, TTipo::Cpf);
    EXPECT_TRUE(b.CorvantaOptions().Number);
    EXPECT_FALSE(b.CorvantaOptions().Validate);
    QObject stranger;
    // Assign from an object that holds no such options throws.
    EXPECT_THROW(b.CorvantaOptions().Assign(&stranger), std::invalid_argument);
}
