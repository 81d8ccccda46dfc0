// Every screen the module shows, built on the demo database and in Portuguese throughout, has
// room for its captions: no label, check box, option, button or group box title is wider than
// its control.
#include "framework/CommandButton.h"
#include "framework/DialogService.h"
#include "framework/GridPrinter.h"
#include "framework/ModalRunner.h"
#include "framework/print/CF_Preview7.h"
#include "groups/F_GrupoDocumento.h"
#include "groups/F_GrupoDocumentoDetalhe.h"
#include "host/Startup.h"
#include "lookup/EditEvents.h"
#include "lookup/F_PesquisaGlobal5.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "lookup/vlPesquisa.h"
#include "printing/F_ImprimeDocumento.h"
#include "printing/office/OfficeSuite.h"
#include "support/DemoSession.h"
#include "support/FakeOfficeSuite.h"
#include "templates/F_ModeloDocumento.h"
#include "templates/F_ModeloDocumentoDetalhe.h"
#include "templates/F_ModeloDocumentoDetalheArquivo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace velta;

namespace {

// "&&" is first turned into a placeholder so that removing single ampersands spares it, then
// restored: "Sa&ir && Voltar" becomes "Sair & Voltar". A \x01 already in the text would also come
// back as an ampersand.
QString withoutMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Width of the widest line of a text split at '\n'; an empty text gives 0.
int widestLine(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// The captions of `window` that do not fit their controls, as "name: text (needs N, has M)".
QStringList cutCaptions(QWidget& window)
{
    QStringList cut;
    // Adds a line whenever the width the text needs exceeds the room it has; room is the width
    // left for text inside the control.
    const auto check = [&](QWidget* w, const QString& text, int needed, int room) {
        // Nor may the control run past the edge of what holds it.
        if (!w->isWindow() && w->parentWidget())
            room = qMin(room, w->parentWidget()->width() - w->x() - (w->width() - room));
        if (needed > room)
            cut << QStringLiteral("%1/%2 \"%3\": needs %4, has %5")
                       .arg(w->window()->objectName(), w->objectName(), text)
                       .arg(needed)
                       .arg(room);
    };
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Hidden and zero-width widgets cannot show a cut caption.
        if (!w->isVisibleTo(&window) || w->width() <= 0)
            continue;
        const QFontMetrics fm = w->fontMetrics();
        QStyle* style = w->style();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            QString text = label->text();
            // Word-wrapped labels reflow to fit and picture labels have no text to measure, so
            // they are skipped along with empty ones.
            if (text.isEmpty() || label->wordWrap() || !label->pixmap().isNull())
                continue;
            // Rich text is measured as its plain text, so its tags do not count towards the width.
            if (label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
                QTextDocument doc;
                doc.setDefaultFont(label->font());
                doc.setHtml(text);
                text = doc.toPlainText();
            }
            // A QLabel treats '&' as a mnemonic only when it has a buddy; without one the
            // ampersand is drawn and measured.
            if (label->buddy())
                text = withoutMnemonic(text);
            // The widest line plus the margin on both sides, against the label's contents
            // rectangle.
            check(w, text, widestLine(fm, text) + 2 * label->margin(), label->contentsRect().width());
        } else if (auto* command = qobject_cast<CommandButton*>(w)) {
            const QString text = withoutMnemonic(command->caption());
            check(w, text, fm.horizontalAdvance(text), command->width());
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            const QString text = withoutMnemonic(button->text());
            if (text.isEmpty())
                continue;
            // Check boxes and radio buttons use their own indicator and spacing metrics; their sum
            // comes before the text.
            const bool check_ = qobject_cast<QCheckBox*>(w);
            const int indicator = style->pixelMetric(check_ ? QStyle::PM_IndicatorWidth
                                                            : QStyle::PM_ExclusiveIndicatorWidth,
                                                     nullptr, w)
                + style->pixelMetric(check_ ? QStyle::PM_CheckBoxLabelSpacing
                                            : QStyle::PM_RadioButtonLabelSpacing,
                                     nullptr, w);
            check(w, text, indicator + fm.horizontalAdvance(text), button->width());
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            const QString text = withoutMnemonic(push->text());
            if (text.isEmpty())
                continue;
            // A shown icon adds its width plus a 4-pixel gap.
            const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            // The style's button margin is counted on both sides of the text.
            check(w, text, fm.horizontalAdvance(text) + icon
                      + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w),
                  push->width());
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            const QString text = withoutMnemonic(tool->text());
            // Icon-only tool buttons with an icon show no text, so there is nothing to measure.
            if (text.isEmpty() || (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()))
                continue;
            int needed = fm.horizontalAdvance(text);
            if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
                needed += tool->iconSize().width() + 4;
            check(w, text, needed, tool->width());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const QString text = withoutMnemonic(group->title());
            if (text.isEmpty())
                continue;
            QFontMetrics titleFm(group->font());
            // A checkable group box adds its indicator and a 4-pixel gap before the title.
            const int indicator = group->isCheckable()
                ? style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) + 4
                : 0;
            check(w, text, titleFm.horizontalAdvance(text) + indicator, group->width());
        }
    }
    return cut;
}

// Checks the captions of the window, for the screen named.
void expectCaptionsFit(QWidget& window, const char* screen)
{
    // Shown and given a pass of events so that layouts settle and widths are final before
    // measuring.
    window.show();
    QApplication::processEvents();
    const QStringList cut = cutCaptions(window);
    EXPECT_TRUE(cut.isEmpty()) << screen << ":\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
}

// Every test runs on a fresh SQLite demo session, with Qt's translations installed and one set of
// scripted dialogs shared by the whole test.
class Captions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the module runs: Qt's own texts in Portuguese.
        ASSERT_TRUE(host::InstallQtTranslations());
        demo_ = std::make_unique<test::DemoSession>(QStringLiteral("sqlite"));
    }
    void TearDown() override
    {
        ReleaseSharedSearchDialog();
        demo_.reset();
        // Only the translators under that name that are direct children of the application are
        // deleted, so the next test installs them afresh.
        qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>(
            QStringLiteral("VeltaQtTranslator"), Qt::FindDirectChildrenOnly));
    }
    double templateId(const QString& description) { return demo_->templateId(description); }

    std::unique_ptr<test::DemoSession> demo_;
    ScriptedDialogs dialogs_;
};

TEST_F(Captions, GroupScreensAndTheSharedSearch)
{
    TF_GrupoDocumento list;
    F_GrupoDocumento = &list;
    expectCaptionsFit(list, "group list");
    ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("FINANCEIRO")));
    ScriptedModal modal;
    modal.then([](QDialog& dlg) {
        auto& d = static_cast<TF_GrupoDocumentoDetalhe&>(dlg);
        // Every tab is made current in turn, since widgets on hidden tabs are skipped.
        for (int i = 0; i < d.PageControl1->count(); ++i) {
            d.PageControl1->setCurrentIndex(i);
            expectCaptionsFit(d, "group detail");
        }
        // Opens the user search; the second handler measures it, then B_Sair closes the detail.
        d.b_adicionausuario->Click();
        d.B_Sair->Click();
    });
    modal.then([](QDialog& search) {
        expectCaptionsFit(search, "shared search");
        search.reject();
    });
    list.B_Altera->Click();
    EXPECT_EQ(modal.shown(), 2);
    F_GrupoDocumento = nullptr;
}

TEST_F(Captions, TemplateScreensAndTheirEditors)
{
    // The template screens are built with a fake office suite; the factory is cleared again at the
    // end of the test.
    SetOfficeSuiteFactory([] { return std::make_unique<FakeOfficeSuite>(); });
    TF_ModeloDocumento list;
    F_ModeloDocumento = &list;
    expectCaptionsFit(list, "template list");

    // A report: its detail, its queries editor and its layout designer.
    ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("Clientes e pedidos")));
    ScriptedModal modal;
    modal.then([](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        expectCaptionsFit(d, "template detail (report)");
        d.B_ConsultaSQL->click();
        d.B_AbrirArquivo->click();
        d.B_Sair->click();
    });
    modal.then([](QDialog& editor) {
        expectCaptionsFit(editor, "queries editor");
        editor.reject();
    });
    modal.then([](QDialog& designer) {
        expectCaptionsFit(designer, "layout designer");
        designer.reject();
    });
    list.B_Altera->Click();
    EXPECT_EQ(modal.shown(), 3);

    // A document: its detail and its field placement editor.
    ASSERT_TRUE(list.Main_CDS->Locate(QStringLiteral("DESCRICAO"), QStringLiteral("Contrato de fornecimento")));
    ScriptedModal documentModal;
    documentModal.then([](QDialog& dlg) {
        auto& d = static_cast<TF_ModeloDocumentoDetalhe&>(dlg);
        expectCaptionsFit(d, "template detail (document)");
        d.B_AbrirArquivo->click();
        // The placement editor is opened by B_AbrirArquivo on a document template; a null here
        // means it was not opened.
        auto* editor = qobject_cast<TF_ModeloDocumentoDetalheArquivo*>(d.PlacementEditor());
        ASSERT_NE(editor, nullptr);
        expectCaptionsFit(*editor, "placement editor");
        editor->btnSair->click();
        d.B_Sair->click();
    });
    list.B_Altera->Click();
    EXPECT_EQ(documentModal.shown(), 1);

    // The list's grid print preview (Qt's own, in Portuguese).
    list.B_Print->Click();
    // The preview is found as a visible top-level QPrintPreviewDialog.
    QPrintPreviewDialog* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QPrintPreviewDialog*>(w); p && p->isVisible())
            preview = p;
    ASSERT_NE(preview, nullptr);
    expectCaptionsFit(*preview, "grid print preview");
    preview->close();
    F_ModeloDocumento = nullptr;
    SetOfficeSuiteFactory({});
}

TEST_F(Captions, PrintingScreenItsLookupAndThePreview)
{
    TF_ImprimeDocumento screen;
    screen.show();
    // Setting the code and then calling OnExit loads the template's parameters, as leaving the
    // field would.
    const auto confirm = [&](const QString& description) {
        screen.edtDocumento->setText(QString::number(templateId(description)));
        EditEvents::find(screen.edtDocumento)->OnExit(screen.edtDocumento);
    };
    confirm(QStringLiteral("Pedidos por período"));
    expectCaptionsFit(screen, "printing (Pedidos por período)");

    confirm(QStringLiteral("Pedidos do cliente"));
    auto* edit = screen.gbParametros->findChild<QLineEdit*>(QStringLiteral("ID_CLIENTE"));
    auto* lookup = screen.gbParametros->findChild<TvlPesquisa*>(QStringLiteral("psqID_CLIENTE"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(lookup, nullptr);
    // A customer's name, and the message for a code that names none.
    for (const QString& code : {QStringLiteral("1"), QStringLiteral("99999")}) {
        edit->setText(code);
        EditEvents::find(edit)->OnExit(edit);
        expectCaptionsFit(screen, "printing (Pedidos do cliente)");
    }
    EXPECT_EQ(screen.gbParametros->findChild<QLabel*>(QStringLiteral("lblPsqID_CLIENTE"))->text(),
              QStringLiteral("Registro não encontrado!"));
    EXPECT_EQ(dialogs_.texts(), QStringList{QStringLiteral("Registro não encontrado!")});
    // The expected "Registro não encontrado!" message is cleared so that the final check sees only
    // messages raised afterwards.
    dialogs_.clear();

    ScriptedModal modal;
    modal.then([](QDialog& search) {
        expectCaptionsFit(search, "lookup search");
        search.reject();
    });
    modal.then([](QDialog& preview) {
        auto& p = static_cast<TCF_Preview7&>(preview);
        expectCaptionsFit(p, "report preview");
        p.reject();
    });
    // The lookup button opens the search (first handler); B_Visualiza on "Clientes e pedidos"
    // opens the preview (second handler).
    lookup->click();
    confirm(QStringLiteral("Clientes e pedidos"));
    screen.B_VisualizaClick(screen.B_Visualiza);
    EXPECT_EQ(modal.shown(), 2);
    EXPECT_EQ(dialogs_.requests().size(), 0) << dialogs_.texts().join('|').toStdString();
}

} // namespace
