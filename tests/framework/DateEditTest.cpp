// DateEdit: a whole date typed over a whole selection, as users type dates, next to the
// section-by-section typing of the date edit.
#include "framework/DateEdit.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using velta::DateEdit;

namespace {

// A window with the edit (holding 13/05/2026) and a second control to move the focus to.
struct Screen {
    QWidget window;
    DateEdit* edit = new DateEdit(QDate(2026, 5, 13));
    QLineEdit* other = new QLineEdit;
    Screen()
    {
        auto* l = new QVBoxLayout(&window);
        l->addWidget(edit);
        l->addWidget(other);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus(Qt::TabFocusReason);
    }
};

struct TypingCase {
    const char* keys; // typed after selecting the whole date; '\b' is Backspace
    Qt::Key then;     // a key after them (Key_unknown: none)
    QDate date;       // the edit's date afterwards
};

TEST(DateEdit, AWholeDateTypedOverTheWholeSelection)
{
    const QDate unchanged(2026, 5, 13);
    const TypingCase cases[] = {
        {"31122024", Qt::Key_unknown, QDate(2024, 12, 31)},
        {"31/12/2024", Qt::Key_unknown, QDate(2024, 12, 31)},
        {"1/2/2024", Qt::Key_unknown, QDate(2024, 2, 1)},
        {"31.12.2024", Qt::Key_unknown, QDate(2024, 12, 31)},
        {"01012000", Qt::Key_unknown, QDate(2000, 1, 1)},
        {"311224", Qt::Key_Return, QDate(2024, 12, 31)},   // a year of two digits
        {"311224", Qt::Key_Tab, QDate(2024, 12, 31)},      // leaving the edit ends the typing
        {"31122\b\b22024", Qt::Key_unknown, QDate(2024, 12, 31)},
        {"31022024", Qt::Key_Return, unchanged},           // no such day
        {"3112", Qt::Key_Return, unchanged},               // no year
        {"3112", Qt::Key_Escape, unchanged},
        {"311220249", Qt::Key_unknown, QDate(2024, 12, 31)}, // nothing after a whole date
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(QString::fromLatin1(c.keys).replace(QLatin1Char('\b'), QLatin1String("<BS>")).toStdString()
                     + " then " + std::to_string(c.then));
        Screen s;
        s.edit->selectAll();
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '\b')
                QTest::keyClick(s.edit, Qt::Key_Backspace);
            else
                QTest::keyClick(s.edit, *k);
        }
        if (c.then != Qt::Key_unknown)
            QTest::keyClick(s.edit, c.then);
        EXPECT_EQ(s.edit->date(), c.date);
        EXPECT_FALSE(s.edit->typingWholeDate());
        EXPECT_EQ(s.edit->text(), c.date.toString(QStringLiteral("dd/MM/yyyy")));
    }
}

TEST(DateEdit, ShowsTheDateAsItIsTypedWithItsSeparators)
{
    Screen s;
    QTest::keyClick(s.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(s.edit, QStringLiteral("31122"));
    EXPECT_TRUE(s.edit->typingWholeDate());
    EXPECT_EQ(s.edit->findChild<QLineEdit*>()->text(), QStringLiteral("31/12/2"));
    // The date in force until the typing ends.
    EXPECT_EQ(s.edit->date(), QDate(2026, 5, 13));
    // Leaving with half a date gives the edit's date back.
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(s.edit->typingWholeDate());
    EXPECT_EQ(s.edit->findChild<QLineEdit*>()->text(), QStringLiteral("13/05/2026"));
}

TEST(DateEdit, OneSectionSelectedStillTakesJustThatSection)
{
    Screen s;
    s.edit->setCurrentSection(QDateTimeEdit::YearSection);
    s.edit->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(s.edit, QStringLiteral("2031"));
    EXPECT_FALSE(s.edit->typingWholeDate());
    EXPECT_EQ(s.edit->date(), QDate(2031, 5, 13));
}

TEST(DateEdit, ParsesTheWaysADateIsTyped)
{
    EXPECT_EQ(DateEdit::parseTyped(QStringLiteral("29022024")), QDate(2024, 2, 29));
    EXPECT_EQ(DateEdit::parseTyped(QStringLiteral("5/6/24")), QDate(2024, 6, 5));
    for (const char* text : {"29022023", "", "3112202", "31/12", "31//2024", "a1/12/2024", "31/12/202",
                             "123/1/2024"})
        EXPECT_FALSE(DateEdit::parseTyped(QString::fromLatin1(text)).isValid()) << text;
}

} // namespace
