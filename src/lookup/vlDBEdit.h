#pragma once
// The validating data-aware edit: optional numeric typing and a check of Brazilian taxpayer
// numbers (CPF for persons, CNPJ for companies) when the user leaves the edit.
#include "framework/data/DataAware.h"

#include <QObject>

namespace velta {

enum class TTipo { Normal, Cpf, Cnpj };

// The CPF and CNPJ check-digit rules (modulus 11). Separators " ", "-", "." (and "/" for a
// CNPJ) may stand between the digits; any other character fails the check. A text without
// digits passes.
bool CpfValido(const QString& text);
bool CnpjValido(const QString& text);

// What numeric typing makes of a typed character, given the edit's text and the regional
// decimal separator: the character to enter (a "," or "." becomes the separator), or a null
// QChar when the character is swallowed.
QChar NumericKey(QChar typed, const QString& text, QChar decimalSeparator);

class TvlDBEdit;

// The options of TvlDBEdit.
class Tcorvanta : public QObject {
    Q_OBJECT
public:
    explicit Tcorvanta(TvlDBEdit* owner);

    bool Number = false;         // restrict typing to a decimal number
    TTipo Types = TTipo::Normal; // kind of content
    bool Validate = false;       // check the CPF or CNPJ when the focus leaves the edit

    // Copies Types and Number from another Tcorvanta; any other object fails
    // (std::invalid_argument).
    void Assign(const QObject* source);
};

class TvlDBEdit : public data::DBEdit {
    Q_OBJECT
public:
    explicit TvlDBEdit(QWidget* parent = nullptr);

    Tcorvanta& CorvantaOptions() { return *options_; }
    void setCorvantaOptions(const Tcorvanta& options) { options_->Assign(&options); }

    // The check the options ask for: false (after the warning, with the text selected and
    // the focus back in the edit) when the text fails it.
    bool ValidateText();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool checkText();
    Tcorvanta* options_;
};

} // namespace velta
