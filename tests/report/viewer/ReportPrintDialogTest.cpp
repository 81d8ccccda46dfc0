// The report engine's print dialog: what it writes into the printer, the file name following
// the chosen format, the choice kept for the session, and the preview exporting to the file.
#include "report/Renderer.h"
#include "report/viewer/PageViewer.h"
#include "report/viewer/ReportPrintDialog.h"

#include "report/ReportFixtures.h"
#include "support/Screenshots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velta::report;

namespace {

class PrintDialogTest : public ::testing::Test {
protected:
    // The dialog keeps its last choices for the session in shared state, so resetting it before
    // and after each test keeps one test's choices out of the next.
    void SetUp() override { ReportPrintDialog::resetSession(); }
    void TearDown() override { ReportPrintDialog::resetSession(); }
};

// Finds a child widget by object name and records a non-fatal failure naming it when it is absent.
template <typename T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST_F(PrintDialogTest, RangeCopiesAndCollationGoToThePrinterInPortuguese)
{
    QPrinter printer;
    // 5 is the document's page count; it becomes the maximum of the "to" box.
    ReportPrintDialog dialog(printer, 5);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Imprimir"));
    QStringList titles;
    for (const QGroupBox* g : dialog.findChildren<QGroupBox*>())
        titles << g->title();
    EXPECT_TRUE(titles.contains(QStringLiteral("Impressora")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Páginas")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Cópias")));
    EXPECT_EQ(child<QCheckBox>(dialog, "CK_ImprimirEmArquivo")->text(), QStringLiteral("Imprimir em &arquivo"));
    EXPECT_EQ(child<QPushButton>(dialog, "B_Cancelar")->text(), QStringLiteral("&Cancelar"));
    // Every export format is offered, PDF first.
    ASSERT_EQ(dialog.formatBox()->count(), int(std::size(kExportFormats)));
    EXPECT_EQ(dialog.formatBox()->itemText(0), QStringLiteral("Documento PDF (*.pdf)"));
    EXPECT_FALSE(dialog.formatBox()->isEnabled()) << "only when printing to a file";

    auto* from = child<QSpinBox>(dialog, "SE_De");
    auto* to = child<QSpinBox>(dialog, "SE_Ate");
    EXPECT_EQ(to->maximum(), 5);
    child<QRadioButton>(dialog, "RB_Paginas")->setChecked(true);
    from->setValue(4);
    // Setting "to" below "from" pulls "from" down with it: from 4 and to 2 leave both at 2.
    to->setValue(2);  // a range never runs backwards
    EXPECT_EQ(from->value(), 2);
    to->setValue(3);
    child<QSpinBox>(dialog, "SE_Copias")->setValue(2);
    child<QCheckBox>(dialog, "CK_Agrupar")->setChecked(false);
    // accept() writes the choices into the printer: a page range of 2 to 3, two copies, no
    // collation, and no output file because print to file is off.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(printer.printRange(), QPrinter::PageRange);
    EXPECT_EQ(printer.fromPage(), 2);
    EXPECT_EQ(printer.toPage(), 3);
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_FALSE(printer.collateCopies());
    EXPECT_TRUE(printer.outputFileName().isEmpty());

    // The next dialog of the session starts from that choice.
    QPrinter next;
    // A second dialog in the same session starts with the copies and collation chosen above.
    ReportPrintDialog again(next, 5);
    EXPECT_EQ(child<QSpinBox>(again, "SE_Copias")->value(), 2);
    EXPECT_FALSE(child<QCheckBox>(again, "CK_Agrupar")->isChecked());
}

TEST_F(PrintDialogTest, PrintToFileNamesTheFileWithTheFormatsExtension)
{
    QPrinter printer;
    ReportPrintDialog dialog(printer, 2);
    dialog.toFileBox()->setChecked(true);
    EXPECT_TRUE(dialog.formatBox()->isEnabled());
    EXPECT_FALSE(dialog.printerBox()->isEnabled());
    dialog.fileNameEdit()->setText(QStringLiteral("saida/relatorio.pdf"));
    // Choosing another format swaps the extension already typed: ".pdf" becomes ".xlsx".
    dialog.formatBox()->setCurrentIndex(dialog.formatBox()->findData(int(ExportFormat::Xlsx)));
    EXPECT_EQ(dialog.fileNameEdit()->text(), QStringLiteral("saida/relatorio.xlsx"));
    // "..." asks through the hook, with the format's filter.
    QString filter;
    // This hook takes the place of the file dialog; its second argument is the selected format's
    // filter.
    dialog.askFileName = [&](const QString&, const QString& f, const QString&) {
        filter = f;
        return QStringLiteral("outra/planilha");
    };
    QTest::mouseClick(child<QPushButton>(dialog, "B_Arquivo"), Qt::LeftButton);
    EXPECT_EQ(filter, QStringLiteral("Planilha Excel (*.xlsx)"));
    dialog.accept();
    // The name returned without an extension gets the format's extension: "outra/planilha" becomes
    // "outra/planilha.xlsx".
    EXPECT_EQ(printer.outputFileName(), QStringLiteral("outra/planilha.xlsx"));

    // An empty name is not accepted.
    QPrinter other;
    ReportPrintDialog empty(other, 2);
    // Print to file and the xlsx format carry over from the dialog accepted just before.
    EXPECT_TRUE(empty.toFileBox()->isChecked()) << "the session's choice";
    EXPECT_EQ(empty.formatBox()->currentData().toInt(), int(ExportFormat::Xlsx));
    empty.fileNameEdit()->clear();
    empty.accept();
    // With an empty file name the dialog does not accept.
    EXPECT_NE(empty.result(), QDialog::Accepted);
}

TEST_F(PrintDialogTest, PreviewExportsToTheChosenFileOrStopsWhenCancelled)
{
    QTemporaryDir dir;
    PageViewer viewer;
    viewer.setDocument(velta::report::test::renderFixture(QStringLiteral("master_detail")));
    const QString path = dir.filePath(QStringLiteral("relatorio.html"));
    int printed = 0;
    viewer.printOutput = [&](const Document&, QPrinter&) { ++printed; };
    // The real dialog runs inside the hook, is set to export HTML to `path`, and is accepted in
    // code. The hook reports whether it was accepted.
    viewer.printSetup = [&](QPrinter& printer) {
        ReportPrintDialog dialog(printer, viewer.pageCount(), &viewer);
        dialog.toFileBox()->setChecked(true);
        dialog.formatBox()->setCurrentIndex(dialog.formatBox()->findData(int(ExportFormat::Html)));
        dialog.fileNameEdit()->setText(path);
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(viewer.print());
    // Printing to a file goes through export and never reaches printOutput.
    EXPECT_EQ(printed, 0) << "a file, not the printer";
    EXPECT_TRUE(velta::report::test::readText(path).contains(QStringLiteral("Clientes e pedidos")));

    // A stopped export leaves nothing behind and reports false.
    QFile::remove(path);
    QStringList seen;
    // The export hook passes a progress callback that returns false at its first call.
    // exportDocument then throws ExportCancelled, which is turned into a false result.
    viewer.exportOutput = [&](const Document& doc, const QString& p,
                                                             ExportFormat f) {
        ExportOptions o;
        o.progress = [&](int done, int total) {
            seen << QStringLiteral("%1/%2").arg(done).arg(total);
            return false;
        };
        try {
            exportDocument(doc, p, f, o);
        } catch (const ExportCancelled&) {
            return false;
        }
        return true;
    };
    EXPECT_FALSE(viewer.print());
    // The callback is called only once, because its false answer stops the export.
    EXPECT_EQ(seen, QStringList{QStringLiteral("1/2")});
    // The stopped export leaves no file at the chosen path.
    EXPECT_FALSE(QFile::exists(path));
}

using PrintDialogScreenshots = velta::test::ScreenshotTest;

TEST_F(PrintDialogScreenshots, FormatListOpen)
{
    // Resetting first means the screenshot shows the default choices, whatever earlier tests left
    // behind.
    ReportPrintDialog::resetSession();
    QPrinter printer;
    ReportPrintDialog dialog(printer, 12);
    dialog.toFileBox()->setChecked(true);
    dialog.fileNameEdit()->setText(QStringLiteral("/home/usuario/relatorio.pdf"));
    dialog.show();
    // The waits give the window, and later the popup, time to paint before each capture.
    QTest::qWait(200);
    velta::test::saveWindow(dialog, QStringLiteral("print-dialog.png"));
    dialog.formatBox()->showPopup();
    QTest::qWait(300);
    velta::test::saveScreen(QStringLiteral("print-dialog-formats.png"));
    dialog.formatBox()->hidePopup();
    ReportPrintDialog::resetSession();
}

} // namespace
