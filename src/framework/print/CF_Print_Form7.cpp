/*
 * Implements the print launcher base and the print dialog it owns. The constructor builds the
 * Visualiza, Imprime and Sair buttons and a popup menu whose items forward to those buttons.
 * FormCreate runs once, called either by a descendant or by the first showing, and replaces the
 * preview and print handlers with wrappers that go through runGuarded. runGuarded finishes the
 * focused edit, refuses a second run while one is going, and calls a copy of the saved handler.
 * Preview publishes a new preview screen in the global CF_Preview7 only while that screen is
 * executing.
 */
#include "framework/print/CF_Print_Form7.h"

#include "framework/DialogService.h"
#include "framework/print/CF_Preview7.h"

#include <QApplication>
#include <QMenu>
#include <QPrinter>

namespace velta {

// ---- print dialog ------------------------------------------------------------------------------

PrintSetupDialog::PrintSetupDialog(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

PrintSetupDialog::~PrintSetupDialog() = default;

QPrinter& PrintSetupDialog::Printer()
{
    // Every later call returns this same instance, so settings chosen in one Execute carry into
    // the next and into whatever prints with it afterwards.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

bool PrintSetupDialog::Execute()
{
    return PrintDialog(Printer());
}

// ---- launcher ---------------------------------------------------------------------------------

TCF_Print_Form7::TCF_Print_Form7(QWidget* parent) : TCF_Global_Form7(parent)
{
    setObjectName(QStringLiteral("CF_Print_Form7"));
    setWindowTitle(tr("Relatorio"));
    // The base screen's window already shows only the system menu among its title-bar icons.
    setClientSize(481, 199);

    // These bind the base's empty handlers; a descendant replaces them before FormCreate saves
    // them, otherwise the guarded wrappers end up calling these no-ops.
    B_Visualiza = addToolButton(QStringLiteral("B_Visualiza"), tr("&Visualiza"),
                                tr("Exibir o relatório em vídeo"));
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), tr("&Imprime"),
                              tr("Imprimir o relatório"));
    Template_Separator2 = addToolSeparator(QStringLiteral("Template_Separator2"));
    B_Sair = addToolButton(QStringLiteral("B_Sair"), tr("&Sair"), tr("Fechar a janela"));
    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };

    // Parented to the launcher, so Qt deletes it together with the launcher.
    PrintDialog1 = new PrintSetupDialog(QStringLiteral("PrintDialog1"), this);

    Print_PopupMenu = new QMenu(this);
    Print_PopupMenu->setObjectName(QStringLiteral("Print_PopupMenu"));
    // No shortcut owner yet: the shortcuts act only where the menu is attached.
    Visualiza1 = addMenuItem(Print_PopupMenu, QStringLiteral("Visualiza1"), tr("&Visualiza"),
                             QKeySequence(Qt::CTRL | Qt::Key_I), nullptr, nullptr);
    Imprime1 = addMenuItem(Print_PopupMenu, QStringLiteral("Imprime1"), tr("&Imprime"),
                           QKeySequence(Qt::CTRL | Qt::Key_P), nullptr, nullptr);
    N2 = addMenuSeparator(Print_PopupMenu, QStringLiteral("N2"));
    Sair1 = addMenuItem(Print_PopupMenu, QStringLiteral("Sair1"), tr("&Sair"),
                        QKeySequence(Qt::CTRL | Qt::Key_F4), nullptr, nullptr);
    // Menu items call the buttons' Click rather than the handlers directly, so they follow
    // whatever handler each button holds at that moment, including the guarded wrappers once
    // FormCreate has run.
    Visualiza1->OnClick = [this](QObject* s) { Visualiza1Click(s); };
    Imprime1->OnClick = [this](QObject* s) { Imprime1Click(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
}

TCF_Print_Form7::~TCF_Print_Form7() = default;

void TCF_Print_Form7::AttachPopupMenu(QWidget* owner)
{
    // With CustomContextMenu the widget emits customContextMenuRequested instead of building a
    // default menu; the widget-local point is mapped to screen coordinates for popup. Using the
    // menu as the connection's context drops the connection when the menu is destroyed.
    owner->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(owner, &QWidget::customContextMenuRequested, Print_PopupMenu,
            [this, owner](const QPoint& at) { Print_PopupMenu->popup(owner->mapToGlobal(at)); });
    // Only items that have a shortcut are added to owner, which is what makes their keys fire
    // there; the separator and items without keys are skipped.
    for (QAction* item : Print_PopupMenu->actions())
        if (!item->shortcut().isEmpty())
            owner->addAction(item);
}

void TCF_Print_Form7::FormCreate(QObject*)
{
    // Without this guard a second call would save the wrappers themselves as the handlers, and the
    // original handlers would be lost behind a wrapper that only calls itself.
    if (created_)
        return;
    created_ = true;
    QCoreApplication::processEvents();
    // Whatever the descendant bound before this call is what gets saved; anything bound to these
    // buttons afterwards replaces the wrapper and runs unguarded.
    savedPreview_ = B_Visualiza->OnClick;
    savedPrint_ = B_Imprime->OnClick;
    B_Visualiza->OnClick = [this](QObject* s) { runGuarded(savedPreview_, s); };
    B_Imprime->OnClick = [this](QObject* s) { runGuarded(savedPrint_, s); };
}

void TCF_Print_Form7::runGuarded(const ClickHandler& saved, QObject* Sender)
{
    // Whatever is being edited completes (and its leave handlers run) before the run.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // A run already going: the click ends here, silently.
    if (busy_)
        return;
    // Clear resets busy_ on every exit, including an exception thrown by the handler, so one
    // failed run does not block every later click.
    busy_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{busy_};
    if (saved) {
        const ClickHandler handler = saved; // the saved value may be replaced while it runs
        handler(Sender);
    }
}

void TCF_Print_Form7::showEvent(QShowEvent* event)
{
    // A descendant that never called FormCreate still gets the guarded wrappers, installed just
    // before its first show is processed.
    if (!created_)
        FormCreate(this);
    TCF_Global_Form7::showEvent(event);
}

void TCF_Print_Form7::B_VisualizaClick(QObject*) {}

void TCF_Print_Form7::B_ImprimeClick(QObject*) {}

void TCF_Print_Form7::Preview(report::ReportRun& Report)
{
    // The screen has the launcher as its parent but is owned by the unique_ptr, which deletes it
    // when Preview returns or throws.
    auto preview = std::make_unique<TCF_Preview7>(this);
    CF_Preview7 = preview.get();
    // Release is declared after preview, so it is destroyed first: the global is cleared before
    // the screen is deleted and never points at a destroyed screen.
    struct Release {
        ~Release() { CF_Preview7 = nullptr; }
    } release;
    preview->Execute(Report);
}

void TCF_Print_Form7::B_ConfiguraClick(QObject*)
{
    PrintDialog1->Execute();
}

void TCF_Print_Form7::B_SairClick(QObject*)
{
    Close();
}

void TCF_Print_Form7::Visualiza1Click(QObject*)
{
    B_Visualiza->Click();
}

void TCF_Print_Form7::Imprime1Click(QObject*)
{
    B_Imprime->Click();
}

void TCF_Print_Form7::Sair1Click(QObject*)
{
    B_Sair->Click();
}

} // namespace velta
