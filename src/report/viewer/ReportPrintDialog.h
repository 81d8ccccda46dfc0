#pragma once
// The report engine's print dialog, in Portuguese: printer, page range, copies and collation,
// or "Imprimir em arquivo" in one of the export formats under a file name. What the user chose
// is kept for the rest of the session and offered again the next time.
#include "report/Exports.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QPrinter;
class QRadioButton;
class QSpinBox;

namespace velta::report {

class ReportPrintDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the printer's settings (its page range within 1..pageCount) over the choice last
    // made in the session.
    ReportPrintDialog(QPrinter& printer, int pageCount, QWidget* parent = nullptr);

    // How the "..." button asks for a file name (caption, filter, proposed path); the default
    // is the toolkit's save dialog. Empty: cancelled.
    std::function<QString(const QString& caption, const QString& filter, const QString& path)> askFileName;

    // Accepting writes the choice into the printer (printer name, range, copies, collation;
    // printing to a file: the output file name, its extension giving the format) and keeps it
    // for the session. A file name without the format's extension receives it.
    void accept() override;

    QComboBox* printerBox() const { return printers_; }
    QComboBox* formatBox() const { return formats_; }
    QCheckBox* toFileBox() const { return toFile_; }
    QLineEdit* fileNameEdit() const { return fileName_; }

    // Forgets the session's choice (for tests).
    static void resetSession();

private:
    void updateEnabled();
    void browse();
    void formatChanged();

    QPrinter& printer_;
    QComboBox* printers_ = nullptr;
    QRadioButton* all_ = nullptr;
    QRadioButton* range_ = nullptr;
    QSpinBox* from_ = nullptr;
    QSpinBox* to_ = nullptr;
    QSpinBox* copies_ = nullptr;
    QCheckBox* collate_ = nullptr;
    QCheckBox* toFile_ = nullptr;
    QComboBox* formats_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QPushButton* browse_ = nullptr;
};

} // namespace velta::report
