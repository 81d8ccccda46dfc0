#pragma once
// A single-line edit for a decimal number with a fixed number of decimal places. While it
// has the focus it shows the number plainly and filters every typed character so the text
// stays a number; without the focus it draws the number itself with thousands separators.
// Separators follow the process's default locale (QLocale()).
#include <QLineEdit>
#include <functional>

namespace velta {

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    Qt::Alignment Alignment() const { return alignment_; }
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter, while editing and when drawn.
    void setAlignment(Qt::Alignment a);

    int Decimals() const { return decimals_; }
    void setDecimals(int decimals); // 0..255

    bool ShowSeparator() const { return showSeparator_; }
    void setShowSeparator(bool on);

    double MinValue = 0;
    double MaxValue = 0; // both 0: no range check

    double Value() const { return parse(text()); }
    void setValue(double value);

    // Notifications, as replaceable values. OnKeyPress runs before the typing rules and may
    // change the character or cancel it (set it to the null character).
    std::function<void(QObject* Sender, QChar& Key)> OnKeyPress;
    std::function<void(QObject* Sender)> OnEnter;
    std::function<void(QObject* Sender)> OnExit;
    std::function<void(QObject* Sender)> OnOutOfRange;

    // The text rules, under the current locale.
    static double parse(const QString& text);
    QString fixedText(double value) const;  // Decimals places, no thousands separators
    QString numberText(double value) const; // the same with thousands separators
    // The text drawn while the control does not have the focus, and where it starts.
    QString drawnText() const;
    int drawnTextX() const;

    bool rangeOk() const;
    // How many times the control has beeped (refused a character or a value).
    int beepCount() const { return beeps_; }

signals:
    void beeped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Applies the typing rules to one character; returns false when it was refused or
    // cancelled (nothing typed).
    bool typeChar(QChar key);
    void insertTyped(QChar key);
    void beep();
    int caret() const;
    bool allSelected() const;
    QRect textArea() const;

    Qt::Alignment alignment_ = Qt::AlignRight;
    int decimals_ = 2;
    bool showSeparator_ = true;
    bool selectOnRelease_ = false;
    bool reclaiming_ = false;
    int beeps_ = 0;
};

} // namespace velta
