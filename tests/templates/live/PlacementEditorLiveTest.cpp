// The field placement editor against the real LibreOffice (in a real window when the run has a
// display): a placeholder dragged into an .odt and a .docx template lands at the document's
// cursor, the saved file goes back into the template row in the format it came in, and
// printing the template fills the placeholder. Skipped where the office is not installed.
#include "templates/TemplateScreens.h"

#include "printing/HeadlessPrint.h"
#include "printing/office/LibreOfficeSuite.h"
#include "demo/DemoContent.h"
#include "demo/OdtWriter.h"
#include "support/TestEnv.h"
#include "templates/DetailEditors.h"
#include "templates/F_ModeloDocumentoDetalheArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

using namespace velta;

namespace {

const char* const kCustomers = "SELECT C.NOME, C.CIDADE FROM VELTA.CLIENTE C ORDER BY C.ID_CLIENTE";

class PlacementEditorLive : public test::TemplateScreens {
protected:
    void SetUp() override
    {
        if (!LibreOfficeSuite::OfficeInstalled())
            GTEST_SKIP() << "LibreOffice or its SDK is not installed";
        TemplateScreens::SetUp();
        office_.OpenOfficeStart();
    }

    QString write(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // The text of a document file, as the office reads it.
    QString textOf(const QString& path)
    {
        auto doc = office_.OpenOfficeLoad(OfficeFileUrl(path), hidden());
        const QString text = office_.OpenOfficeText(doc);
        office_.OpenOfficeDispose(doc);
        return text;
    }
    static OfficePropertyList hidden()
    {
        return OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true);
    }
    // The contract as Word 2007-365 writes it, made by the office from the .odt.
    QByteArray docxOf(const QByteArray& odt)
    {
        const QString dir = test::scratchDir();
        auto doc = office_.OpenOfficeLoad(OfficeFileUrl(write(dir, QStringLiteral("origem.odt"), odt)), hidden());
        const QString docx = QDir(dir).filePath(QStringLiteral("origem.docx"));
        office_.OpenOfficeStore(doc, OfficeFileUrl(docx),
                                OfficeSuite::OpenOfficeProperty(QStringLiteral("FilterName"),
                                                                QStringLiteral("MS Word 2007 XML")));
        office_.OpenOfficeDispose(doc);
        return read(docx);
    }

    LibreOfficeSuite office_;
};

} // namespace

TEST_P(PlacementEditorLive, APlaceholderPlacedInAnOdtAndADocxTemplateIsFilledByPrinting)
{
    ScriptedDialogs dialogs;
    const QByteArray odt = demo::makeOdtDocument({QStringLiteral("Contrato de <<NOME>>.")});
    struct Case {
        QString fileName;
        QByteArray document;
        QByteArray formatMark; // what only a file of that format holds
    };
    const QList<Case> cases = {
        {QStringLiteral("contrato.odt"), odt, "application/vnd.oasis.opendocument.text"},
        {QStringLiteral("contrato.docx"), docxOf(odt), "word/document.xml"},
    };
    const QString firstCity = scalar(QStringLiteral("SELECT C.CIDADE FROM VELTA.CLIENTE C ORDER BY C.ID_CLIENTE")).toString();
    const QString firstName = scalar(QStringLiteral("SELECT C.NOME FROM VELTA.CLIENTE C ORDER BY C.ID_CLIENTE")).toString();
    ASSERT_FALSE(firstCity.isEmpty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        ASSERT_TRUE(c.document.contains(c.formatMark));
        const double id = addTemplate(QStringLiteral("Contrato ") + c.fileName, QStringLiteral("CONTRATOS"),
                                      QStringLiteral("D"), c.document, c.fileName);
        addQuery(id, QStringLiteral("CLIENTE"), QString::fromLatin1(kCustomers));
        reread();
        select(id);

        // As the template detail does: the stored document in a file, the editor shown on it.
        const QString path = write(test::scratchDir(), c.fileName, c.document);
        std::unique_ptr<TCF_Global_Form7> made(builtInDetailEditors().createPlacementEditor(list_));
        auto* editor = qobject_cast<TF_ModeloDocumentoDetalheArquivo*>(made.get());
        ASSERT_TRUE(editor);
        builtInDetailEditors().showPlacementEditor(*editor, path);
        EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(editor->Suite(), QStringLiteral("OPENOFFICE"));
        ASSERT_TRUE(editor->OpenOfficeDocument());
        ASSERT_EQ(editor->ListBox1->count(), 2);
        EXPECT_EQ(editor->ListBox1->item(0)->text(), QStringLiteral("<<NOME>>"));
        EXPECT_EQ(editor->ListBox1->item(1)->text(), QStringLiteral("<<CIDADE>>"));

        // The view cursor stands at the start of a document just opened.
        editor->ListBox1->setCurrentRow(1);
        editor->ListBox1StartDrag(editor->ListBox1);
        editor->ListBox1EndDrag(editor->ListBox1, nullptr);
        editor->btnFecharSalvar->click();
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(list_->Main_CDS->State(), db::DataSetState::Edit);
        list_->Main_CDS->Post();
        ASSERT_EQ(list_->Main_CDS->ApplyUpdates(0), 0);

        // The row holds the document in the format it came in, with the placeholder.
        const QByteArray stored = templateValue(id, QStringLiteral("MODELO")).toByteArray();
        EXPECT_TRUE(stored.startsWith("PK"));
        EXPECT_TRUE(stored.contains(c.formatMark));
        EXPECT_NE(stored, c.document);
        const QString text = textOf(write(test::scratchDir(), c.fileName, stored));
        EXPECT_TRUE(text.startsWith(QStringLiteral("<<CIDADE>>Contrato de <<NOME>>."))) << text.toStdString();

        // Printing the template fills it.
        HeadlessPrintRequest request;
        request.templateId = id;
        request.output = QDir(test::scratchDir()).filePath(QStringLiteral("impressos"));
        const HeadlessPrintResult printed = printTemplateHeadless(conn(), request);
        ASSERT_FALSE(printed.files.isEmpty());
        EXPECT_EQ(QFileInfo(printed.files.first()).suffix(), QFileInfo(c.fileName).suffix());
        const QString filled = textOf(printed.files.first());
        EXPECT_TRUE(filled.startsWith(QStringLiteral("%1Contrato de %2.").arg(firstCity, firstName)))
            << filled.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PlacementEditorLive, ::testing::Values(QStringLiteral("sqlite")),
                         [](const auto& info) { return info.param.toStdString(); });
