#pragma once
// The date input of the screens: a date edit with the day, month and year typed as users type
// them. Besides editing one section at a time (the day, the month or the year selected), the
// whole date can be typed over a whole selection: "31122024" or "31/12/2024" sets 31 Dec 2024.
#include <QDateEdit>

namespace velta {

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(const QDate& date, QWidget* parent = nullptr);

    // Whether a whole date is being typed, and what was typed so far.
    bool typingWholeDate() const { return typing_; }
    const QString& typedText() const { return typed_; }

    // The date a whole typed text names: eight digits (ddMMyyyy), six (ddMMyy, a year of this
    // century), or day, month and year apart ("31/12/2024", "1/2/2024", "31.12.24"). Invalid
    // when the text names no date.
    static QDate parseTyped(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab leaves the input, as it leaves every other input of a screen (the day, month and
    // year are reached with the arrow keys or by typing), and entering it by Tab selects the
    // whole date, ready for a date typed whole.
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Shows the typed text, with the separators put in when only digits were typed.
    void showTyped();
    // Ends the typing: the typed date when it names one, else the date the edit had.
    void finishTyping();
    // Whether the typed text is a whole date (nothing more can be typed into it).
    bool typedComplete() const;

    QString typed_;
    bool typing_ = false;
};

} // namespace velta
