/*
 * Builds a print dialog whose widgets start from the given QPrinter and, once a choice has been
 * accepted in this process, from that last choice; on accept it writes the user's choice back into
 * the same printer. The constructor creates and wires the widgets. updateEnabled keeps the printer
 * controls and the file controls from being active together. formatChanged and browse keep the
 * file name in step with the chosen export format. accept checks the name, fills the printer and
 * stores the choice in a process-wide SessionChoice that the next dialog reads.
 */
#include "report/viewer/ReportPrintDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velta::report {

namespace {
// The choice last accepted in this session.
struct SessionChoice {
    // known stays false until the first accept, and until then the constructor takes printer,
    // copies and collation from the QPrinter. toFile, format and fileName are read from this
    // struct whether or not known is set.
    bool known = false;
    QString printer;
    int copies = 1;
    bool collate = true;
    bool toFile = false;
    ExportFormat format = ExportFormat::Pdf;
    QString fileName;
};
SessionChoice& session()
{
    // A function-local static, so one choice is shared by every dialog in the process and is
    // created on first use; resetSession overwrites it with a default-constructed value.
    static SessionChoice choice;
    return choice;
}
} // namespace

void ReportPrintDialog::resetSession() { session() = SessionChoice{}; }

ReportPrintDialog::ReportPrintDialog(QPrinter& printer, int pageCount, QWidget* parent)
    : QDialog(parent), printer_(printer)
{
    setObjectName(QStringLiteral("ReportPrintDialog"));
    setWindowTitle(QStringLiteral("Imprimir"));
    // At least 1, so the spin boxes keep a valid 1..pages range even when the document reports
    // zero pages.
    const int pages = std::max(1, pageCount);
    const SessionChoice& last = session();
    auto* outer = new QVBoxLayout(this);

    auto* printerGroup = new QGroupBox(QStringLiteral("Impressora"), this);
    auto* printerForm = new QFormLayout(printerGroup);
    printers_ = new QComboBox(printerGroup);
    printers_->setObjectName(QStringLiteral("CB_Impressora"));
    printers_->addItems(QPrinterInfo::availablePrinterNames());
    // With no installed printers the combo stays empty and shows this placeholder; updateEnabled
    // then disables it.
    printers_->setPlaceholderText(QStringLiteral("Nenhuma impressora instalada"));
    // The session's printer wins over the printer's own name, and an empty result falls back to
    // the system default. If the name is not in the list, findText returns -1 and the combo keeps
    // its initial selection.
    QString current = last.known ? last.printer : printer.printerName();
    if (current.isEmpty())
        current = QPrinterInfo::defaultPrinterName();
    if (const int i = printers_->findText(current); i >= 0)
        printers_->setCurrentIndex(i);
    printerForm->addRow(QStringLiteral("&Nome:"), printers_);
    outer->addWidget(printerGroup);

    auto* middle = new QHBoxLayout;
    auto* rangeGroup = new QGroupBox(QStringLiteral("Páginas"), this);
    auto* rangeGrid = new QGridLayout(rangeGroup);
    all_ = new QRadioButton(QStringLiteral("&Todas"), rangeGroup);
    all_->setObjectName(QStringLiteral("RB_Todas"));
    range_ = new QRadioButton(QStringLiteral("&Páginas de"), rangeGroup);
    range_->setObjectName(QStringLiteral("RB_Paginas"));
    from_ = new QSpinBox(rangeGroup);
    from_->setObjectName(QStringLiteral("SE_De"));
    to_ = new QSpinBox(rangeGroup);
    to_->setObjectName(QStringLiteral("SE_Ate"));
    from_->setRange(1, pages);
    to_->setRange(1, pages);
    // Only a page range with a positive start counts as ranged. Example with 5 pages: a printer
    // range of 3..10 shows 3 to 5, and a toPage of 0 also shows 3 to 5, because the end then
    // defaults to the last page.
    const bool ranged = printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0;
    from_->setValue(ranged ? std::clamp(printer.fromPage(), 1, pages) : 1);
    to_->setValue(ranged && printer.toPage() > 0 ? std::clamp(printer.toPage(), 1, pages) : pages);
    (ranged ? range_ : all_)->setChecked(true);
    rangeGrid->addWidget(all_, 0, 0, 1, 4);
    rangeGrid->addWidget(range_, 1, 0);
    rangeGrid->addWidget(from_, 1, 1);
    rangeGrid->addWidget(new QLabel(QStringLiteral("a"), rangeGroup), 1, 2);
    rangeGrid->addWidget(to_, 1, 3);
    middle->addWidget(rangeGroup);

    auto* copiesGroup = new QGroupBox(QStringLiteral("Cópias"), this);
    auto* copiesForm = new QFormLayout(copiesGroup);
    copies_ = new QSpinBox(copiesGroup);
    copies_->setObjectName(QStringLiteral("SE_Copias"));
    copies_->setRange(1, 999);
    // The printer's copy count is raised to at least 1 so it stays inside the spin box range.
    copies_->setValue(last.known ? last.copies : std::max(1, printer.copyCount()));
    collate_ = new QCheckBox(QStringLiteral("A&grupar"), copiesGroup);
    collate_->setObjectName(QStringLiteral("CK_Agrupar"));
    collate_->setChecked(last.known ? last.collate : printer.collateCopies());
    copiesForm->addRow(QStringLiteral("Nú&mero de cópias:"), copies_);
    copiesForm->addRow(collate_);
    middle->addWidget(copiesGroup);
    outer->addLayout(middle);

    auto* fileGroup = new QGroupBox(this);
    auto* fileForm = new QFormLayout(fileGroup);
    toFile_ = new QCheckBox(QStringLiteral("Imprimir em &arquivo"), fileGroup);
    toFile_->setObjectName(QStringLiteral("CK_ImprimirEmArquivo"));
    toFile_->setChecked(last.toFile);
    fileForm->addRow(toFile_);
    formats_ = new QComboBox(fileGroup);
    formats_->setObjectName(QStringLiteral("CB_Formato"));
    for (const ExportFormat f : kExportFormats)
        formats_->addItem(exportCaption(f), int(f));
    // findData gives -1 when the stored format is not among the listed ones, and max(0, …) then
    // selects the first entry.
    formats_->setCurrentIndex(std::max(0, formats_->findData(int(last.format))));
    fileForm->addRow(QStringLiteral("&Formato:"), formats_);
    auto* nameRow = new QHBoxLayout;
    fileName_ = new QLineEdit(fileGroup);
    fileName_->setObjectName(QStringLiteral("ED_Arquivo"));
    // Without a remembered name, proposes "relatorio" with the remembered format's extension in
    // the user's home directory.
    fileName_->setText(last.fileName.isEmpty()
                           ? QDir::home().filePath(QStringLiteral("relatorio.%1").arg(exportExtension(last.format)))
                           : last.fileName);
    browse_ = new QPushButton(QStringLiteral("..."), fileGroup);
    browse_->setObjectName(QStringLiteral("B_Arquivo"));
    browse_->setToolTip(QStringLiteral("Escolher o arquivo"));
    // The button is kept narrow: the width of four dots plus 24 pixels of room.
    browse_->setMaximumWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 24);
    nameRow->addWidget(fileName_, 1);
    nameRow->addWidget(browse_);
    auto* nameLabel = new QLabel(QStringLiteral("Nome do arq&uivo:"), fileGroup);
    nameLabel->setBuddy(fileName_);
    fileForm->addRow(nameLabel, nameRow);
    outer->addWidget(fileGroup);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&Imprimir"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("B_Imprimir"));
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("B_Cancelar"));
    outer->addWidget(buttons);

    // This is the default file prompt. browse reads askFileName on every click, so replacing it
    // after construction takes effect.
    askFileName = [this](const QString& caption, const QString& filter, const QString& path) {
        return QFileDialog::getSaveFileName(this, caption, path, filter);
    };
    connect(buttons, &QDialogButtonBox::accepted, this, &ReportPrintDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportPrintDialog::reject);
    connect(toFile_, &QCheckBox::toggled, this, &ReportPrintDialog::updateEnabled);
    connect(range_, &QRadioButton::toggled, this, &ReportPrintDialog::updateEnabled);
    connect(copies_, &QSpinBox::valueChanged, this, &ReportPrintDialog::updateEnabled);
    connect(formats_, &QComboBox::currentIndexChanged, this, &ReportPrintDialog::formatChanged);
    connect(browse_, &QPushButton::clicked, this, &ReportPrintDialog::browse);
    // These two handlers keep from <= to. Raising from to 5 while to is 3 moves to up to 5;
    // lowering to to 2 while from is 4 moves from down to 2. Each setValue fires the other handler
    // once, which finds the pair already ordered and does nothing.
    connect(from_, &QSpinBox::valueChanged, this, [this](int v) {
        if (to_->value() < v)
            to_->setValue(v);
    });
    connect(to_, &QSpinBox::valueChanged, this, [this](int v) {
        if (from_->value() > v)
            from_->setValue(v);
    });
    // The checkboxes and radio buttons were set before these connections existed, so the initial
    // enabled states must be applied here by hand.
    updateEnabled();
}

void ReportPrintDialog::updateEnabled()
{
    const bool file = toFile_->isChecked();
    // Printing to a file disables printer, copies and collation, and collation also needs more
    // than one copy.
    printers_->setEnabled(!file && printers_->count() > 0);
    copies_->setEnabled(!file);
    collate_->setEnabled(!file && copies_->value() > 1);
    formats_->setEnabled(file);
    fileName_->setEnabled(file);
    browse_->setEnabled(file);
    from_->setEnabled(range_->isChecked());
    to_->setEnabled(range_->isChecked());
}

void ReportPrintDialog::formatChanged()
{
    // The file name follows the format's extension.
    const auto f = ExportFormat(formats_->currentData().toInt());
    // An empty name is left empty; accept refuses it later.
    QString name = fileName_->text().trimmed();
    if (name.isEmpty())
        return;
    const QFileInfo fi(name);
    // A name ending in a known export extension loses it (completeBaseName drops only the last
    // suffix); any other name is kept whole. Either way the new format's extension is then
    // appended, so "dados.v1", whose suffix is no export format, becomes "dados.v1." plus the
    // extension.
    if (exportFormatForPath(name))
        name = fi.dir().filePath(fi.completeBaseName());
    fileName_->setText(name + u'.' + exportExtension(f));
}

void ReportPrintDialog::browse()
{
    const auto f = ExportFormat(formats_->currentData().toInt());
    // The format's caption serves as the file dialog's filter. An empty answer means the user
    // cancelled and leaves the name unchanged.
    const QString chosen = askFileName(QStringLiteral("Imprimir em arquivo"), exportCaption(f),
                                       fileName_->text());
    if (!chosen.isEmpty())
        fileName_->setText(chosen);
}

void ReportPrintDialog::accept()
{
    const auto f = ExportFormat(formats_->currentData().toInt());
    QString name = fileName_->text().trimmed();
    if (toFile_->isChecked()) {
        // An empty name keeps the dialog open, with focus on the name field, instead of accepting.
        if (name.isEmpty()) {
            fileName_->setFocus();
            return;
        }
        // Appends the format's extension when the name's extension maps to another format or to
        // none, so the output file name always names the chosen format; the corrected name is also
        // written back into the field.
        if (exportFormatForPath(name) != f)
            name += u'.' + exportExtension(f);
        fileName_->setText(name);
    }
    // The printer name is written even when printing to a file.
    printer_.setPrinterName(printers_->currentText());
    if (range_->isChecked()) {
        printer_.setPrintRange(QPrinter::PageRange);
        printer_.setFromTo(from_->value(), to_->value());
    } else {
        printer_.setPrintRange(QPrinter::AllPages);
        // All pages clears from/to to 0, which the constructor also treats as not ranged.
        printer_.setFromTo(0, 0);
    }
    printer_.setCopyCount(copies_->value());
    printer_.setCollateCopies(collate_->isChecked());
    // An empty output file name means print; a non-empty one asks print() for an export.
    printer_.setOutputFileName(toFile_->isChecked() ? name : QString());

    // The choice is stored only after every check has passed, so a refused accept leaves the
    // session choice unchanged.
    SessionChoice& s = session();
    s.known = true;
    s.printer = printers_->currentText();
    s.copies = copies_->value();
    s.collate = collate_->isChecked();
    s.toFile = toFile_->isChecked();
    s.format = f;
    s.fileName = name;
    QDialog::accept();
}

} // namespace velta::report
