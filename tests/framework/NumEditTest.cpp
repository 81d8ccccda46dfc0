// TNumEdit: typing rules, parsing, range check and drawing under Brazilian and English
// number settings.
#include "framework/NumEdit.h"

#include "LocaleScope.h"

#include <QLocale>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using velta::TNumEdit;
using velta::test::brazil;
using velta::test::LocaleScope;

namespace {

// A window with the edit and a second control to move the focus to.
struct Screen {
    QWidget window;
    // Created without a parent; the layout in the constructor reparents it to window, which
    // deletes it along with the layout when the Screen goes.
    TNumEdit* edit = new TNumEdit;
    QLineEdit* other = new QLineEdit;
    Screen()
    {
        auto* l = new QVBoxLayout(&window);
        l->addWidget(edit);
        l->addWidget(other);
        // Leaves room for the text to move, so the left, centre and right positions in
        // TextIsDrawnWhereTheAlignmentSays come out different.
        edit->setMinimumWidth(200);
        window.show();
        window.activateWindow();
        // Focus checks in every test need an active window, so a failure here is recorded,
        // although the constructor carries on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void focusEdit()
    {
        // Tab as the reason matches a user tabbing in;
        // DrawsThousandsWithoutFocusAndPlainTextWhenEntered expects the whole text selected right
        // after this call.
        edit->setFocus(Qt::TabFocusReason);
        // Delivers the focus-in event before the caller reads text, selection or caret.
        QCoreApplication::processEvents();
    }
};

// One row of the typing table: locale, decimals, start text and caret, the keys, and then the
// expected text, caret and beep count.
struct TypingCase {
    const char* name;
    bool brazilian;
    int decimals;
    const char* start;  // text before typing
    int caret;          // caret position, -1 = whole text selected
    const char* keys;   // typed characters; '\b' = backspace
    const char* result;
    int resultCaret;
    // Number of keys expected to be refused, read back through beepCount().
    int beeps;
};

class TypingTable : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingTable, TypedCharactersFollowTheRules)
{
    const TypingCase& c = GetParam();
    // LocaleScope can't be copied, so this relies on C++17 prvalue elision: both branches build
    // the object straight into locale.
    LocaleScope locale = c.brazilian ? brazil()
                                     : LocaleScope(QLocale::English, QLocale::UnitedStates);
    // Declared after locale, so the edit is destroyed before the old default locale comes back.
    Screen s;
    s.edit->setDecimals(c.decimals);
    s.focusEdit();
    s.edit->setText(QString::fromUtf8(c.start));
    // Only the minus-over-whole-text row uses -1: "12,50" is selected and typing "-" replaces it,
    // giving "-" with the caret at 1.
    if (c.caret < 0)
        s.edit->selectAll();
    else
        s.edit->setCursorPosition(c.caret);
    // Each character goes in as its own key click so the edit applies its rule per key; the beep
    // count adds up across them, so "a x" gives 3.
    for (const char* k = c.keys; *k; ++k) {
        if (*k == '\b')
            QTest::keyClick(s.edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(s.edit, QString(QLatin1Char(*k)));
    }
    // The row name is streamed because the generated test names are only indices.
    EXPECT_EQ(s.edit->text(), QString::fromUtf8(c.result)) << c.name;
    EXPECT_EQ(s.edit->cursorPosition(), c.resultCaret) << c.name;
    EXPECT_EQ(s.edit->beepCount(), c.beeps) << c.name;
}

// Digits typed into full decimals overwrite the digit to the caret's right: "1.234" with the caret
// at 3 and "9" gives "1.293", caret 4. A separator typed into "12345" at 1 keeps two decimals:
// "1,23". Names are built from the index because the case names contain spaces.
INSTANTIATE_TEST_SUITE_P(
    NumEdit, TypingTable,
    ::testing::Values(
        TypingCase{"full stop becomes the comma", true, 2, "", 0, "12.", "12,", 3, 0},
        TypingCase{"second separator moves the caret", true, 2, "12,5", 1, ".", "12,5", 3, 0},
        TypingCase{"second comma moves the caret", true, 2, "12,5", 0, ",", "12,5", 3, 0},
        TypingCase{"digit inside full decimals replaces the last", true, 2, "12,34", 4, "5",
                   "12,35", 5, 0},
        TypingCase{"digit after full decimals beeps", true, 2, "12,34", 5, "5", "12,34", 5, 1},
        TypingCase{"backspace after full decimals is let through", true, 2, "12,34", 5, "\b",
                   "12,3", 4, 0},
        TypingCase{"no separator with no decimals", true, 0, "12", 2, ",.", "12", 2, 2},
        TypingCase{"nothing in front of the sign", true, 2, "-12", 0, "5", "-12", 0, 1},
        TypingCase{"minus removes the sign, caret stays by its digit", true, 2, "-12", 2, "-",
                   "12", 1, 0},
        TypingCase{"minus adds the sign, caret stays by its digit", true, 2, "12", 1, "-", "-12",
                   2, 0},
        TypingCase{"minus on zero changes nothing", true, 2, "0,00", 2, "-", "0,00", 2, 0},
        TypingCase{"minus over the whole text replaces it", true, 2, "12,50", -1, "-", "-", 1, 0},
        TypingCase{"letters and spaces beep", true, 2, "1", 1, "a x", "1", 1, 3},
        TypingCase{"separator cuts to the allowed decimals", true, 2, "12345", 1, ",", "1,23", 2,
                   0},
        TypingCase{"English: comma becomes the full stop", false, 2, "12", 2, ",", "12.", 3, 0},
        TypingCase{"English: full decimals", false, 3, "1.234", 5, "9", "1.234", 5, 1},
        TypingCase{"English: digit inside decimals", false, 3, "1.234", 3, "9", "1.293", 4, 0}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(NumEdit, ParsingKeepsDigitsAndTheFirstSeparatorOnly)
{
    {
        auto l = brazil();
        // Only the current locale's decimal sign acts as a separator; the other sign is dropped
        // like any non-digit, so "1.234,56" is 1234.56 here and 1.23456 in English.
        EXPECT_DOUBLE_EQ(TNumEdit::parse("1.234,56"), 1234.56);
        EXPECT_DOUBLE_EQ(TNumEdit::parse("-1,5"), -1.5);
        // Later separators are dropped and their digits kept: "1,2,3" reads as 1,23.
        EXPECT_DOUBLE_EQ(TNumEdit::parse("1,2,3"), 1.23);
        EXPECT_DOUBLE_EQ(TNumEdit::parse("abc"), 0);
        EXPECT_DOUBLE_EQ(TNumEdit::parse(""), 0);
        // A minus on zero must not give negative zero.
        EXPECT_FALSE(std::signbit(TNumEdit::parse("-0")));
        EXPECT_DOUBLE_EQ(TNumEdit::parse("x-5"), 5); // the sign counts only in front
    }
    LocaleScope en(QLocale::English, QLocale::UnitedStates);
    EXPECT_DOUBLE_EQ(TNumEdit::parse("1,234.56"), 1234.56);
    EXPECT_DOUBLE_EQ(TNumEdit::parse("1.234,56"), 1.23456);
}

TEST(NumEdit, DrawsThousandsWithoutFocusAndPlainTextWhenEntered)
{
    auto l = brazil();
    Screen s;
    s.other->setFocus();
    s.edit->setValue(1234567.5);
    // Stored text has no grouping and always shows the two decimals.
    EXPECT_EQ(s.edit->text(), "1234567,50");
    // Without focus the drawn text adds thousands grouping; setShowSeparator(false) turns that
    // off.
    EXPECT_EQ(s.edit->drawnText(), "1.234.567,50");
    s.edit->setShowSeparator(false);
    EXPECT_EQ(s.edit->drawnText(), "1234567,50");
    s.edit->setShowSeparator(true);
    s.focusEdit();
    EXPECT_EQ(s.edit->text(), "1234567,50");
    EXPECT_EQ(s.edit->selectedText(), "1234567,50");

    s.edit->setDecimals(0);
    // Dropping to no decimals rounds the value: 1234567.5 becomes 1234568.
    EXPECT_EQ(s.edit->text(), "1234568");
    {
        LocaleScope en(QLocale::English, QLocale::UnitedStates);
        s.edit->setDecimals(2);
        // numberText follows the locale current at call time: comma grouping, full stop decimals,
        // minus in front.
        EXPECT_EQ(s.edit->numberText(-1234567.5), "-1,234,567.50");
    }
}

TEST(NumEdit, TextIsDrawnWhereTheAlignmentSays)
{
    auto l = brazil();
    Screen s;
    s.other->setFocus();
    s.edit->setValue(42);
    // Scans columns from a three-pixel inset past the frame and returns the first one holding a
    // pixel more than 80 grey levels darker than the base colour, that is, the first text ink; it
    // returns -1 when it finds none.
    const auto firstInkColumn = [&] {
        const QImage img = s.edit->grab().toImage();
        const QColor base = s.edit->palette().color(QPalette::Base);
        for (int x = 3; x < img.width() - 3; ++x)
            for (int y = 3; y < img.height() - 3; ++y)
                if (qGray(img.pixel(x, y)) < qGray(base.rgb()) - 80)
                    return x;
        return -1;
    };
    s.edit->setAlignment(Qt::AlignLeft);
    const int left = s.edit->drawnTextX();
    EXPECT_NEAR(firstInkColumn(), left, 3);
    s.edit->setAlignment(Qt::AlignHCenter);
    // The centred position is checked only by its order between left and right.
    const int centre = s.edit->drawnTextX();
    s.edit->setAlignment(Qt::AlignRight);
    const int right = s.edit->drawnTextX();
    EXPECT_NEAR(firstInkColumn(), right, 3);
    EXPECT_LT(left, centre);
    EXPECT_LT(centre, right);
}

TEST(NumEdit, LeavingOutOfRangeKeepsTheFocus)
{
    auto l = brazil();
    Screen s;
    int exits = 0, outOfRange = 0;
    s.edit->OnExit = [&](QObject*) { ++exits; };
    s.edit->MinValue = 1;
    s.edit->MaxValue = 10;
    s.focusEdit();
    // 11 is above MaxValue 10.
    s.edit->setValue(11);
    s.other->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // Leaving with a value out of range keeps the focus, selects the text and beeps once, and
    // OnExit is not called.
    EXPECT_TRUE(s.edit->hasFocus());
    EXPECT_EQ(s.edit->selectedText(), "11,00");
    EXPECT_EQ(s.edit->beepCount(), 1);
    EXPECT_EQ(exits, 0);

    // Once an OnOutOfRange handler is set, the handler is called in place of the beep, so the
    // count stays at 1.
    s.edit->OnOutOfRange = [&](QObject*) { ++outOfRange; };
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(s.edit->hasFocus());
    EXPECT_EQ(outOfRange, 1);
    EXPECT_EQ(s.edit->beepCount(), 1);

    // 10 is inside the range, so the focus moves and OnExit fires once.
    s.edit->setValue(10);
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(s.other->hasFocus());
    EXPECT_EQ(exits, 1);

    s.edit->MinValue = s.edit->MaxValue = 0; // no range check
    s.focusEdit();
    s.edit->setValue(-500);
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(s.other->hasFocus());
}

TEST(NumEdit, KeyPressHandlerMayChangeOrCancelTheCharacter)
{
    auto l = brazil();
    Screen s;
    s.focusEdit();
    s.edit->setText("");
    // The character comes by reference: setting it to a null QChar drops the key without a beep,
    // and any other value replaces it.
    s.edit->OnKeyPress = [](QObject*, QChar& k) {
        if (k == u'7')
            k = QChar();
        else if (k == u'1')
            k = u'9';
    };
    // "171" becomes 9, nothing, 9, giving "99".
    QTest::keyClicks(s.edit, "171");
    EXPECT_EQ(s.edit->text(), "99");
    EXPECT_EQ(s.edit->beepCount(), 0);
}

} // namespace
