/*
 * Runs every dialog of the module through one replaceable service. The free functions at the end
 * build a DialogRequest and hand it to DialogService::instance(), which returns either the
 * installed override or a function-static QtDialogService. The Qt side shows real dialogs parented
 * to the active modal window, gives the standard buttons Portuguese captions, and keeps a
 * window-modal progress dialog responsive by processing events at each step. ScriptedDialogs
 * records each request, calls onRequest, and answers from a first-in, first-out queue of (kind,
 * value) pairs; it falls back to fixed answers when the head of the queue is of another kind.
 * guarded() turns exceptions from code started by the toolkit into error messages.
 */
#include "framework/DialogService.h"

#include "db/DbError.h"
#include "report/viewer/ReportPrintDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>

namespace velta {

namespace {
// The installed service is a function-static pointer, returned by reference so that install() can
// overwrite it; null means no override.
DialogService*& current()
{
    static DialogService* service = nullptr;
    return service;
}

// An active modal dialog comes first, so a dialog opened from inside another modal one sits above
// it; when there is neither, Qt gets a null parent.
QWidget* dialogParent()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

QString captionOr(const QString& caption)
{
    // An empty caption falls back to the application's display name.
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
}
} // namespace

DialogService::~DialogService() = default;

DialogService& DialogService::instance()
{
    // The production service is built the first time this line is reached, and it is the fallback
    // whenever the override is cleared.
    if (DialogService* s = current())
        return *s;
    static QtDialogService production;
    return production;
}

DialogService* DialogService::install(DialogService* service)
{
    DialogService* before = current();
    current() = service;
    return before;
}

// ---- production ----------------------------------------------------------------------------

QString buttonCaption(MsgButton button)
{
    // The module speaks Portuguese whether or not Qt's own translations are installed.
    switch (button) {
    // Translated under this context, so a translation file can still change the Portuguese texts;
    // the '&' marks each button's accelerator letter.
    case QMessageBox::Ok: return QCoreApplication::translate("velta::DialogService", "OK");
    case QMessageBox::Yes: return QCoreApplication::translate("velta::DialogService", "&Sim");
    case QMessageBox::No: return QCoreApplication::translate("velta::DialogService", "&Não");
    case QMessageBox::Cancel: return QCoreApplication::translate("velta::DialogService", "Cancelar");
    case QMessageBox::YesToAll: return QCoreApplication::translate("velta::DialogService", "Sim para &todos");
    case QMessageBox::NoToAll: return QCoreApplication::translate("velta::DialogService", "Não para t&odos");
    case QMessageBox::Abort: return QCoreApplication::translate("velta::DialogService", "&Abortar");
    case QMessageBox::Retry: return QCoreApplication::translate("velta::DialogService", "&Repetir");
    case QMessageBox::Ignore: return QCoreApplication::translate("velta::DialogService", "&Ignorar");
    case QMessageBox::Close: return QCoreApplication::translate("velta::DialogService", "&Fechar");
    case QMessageBox::Save: return QCoreApplication::translate("velta::DialogService", "&Gravar");
    case QMessageBox::Discard: return QCoreApplication::translate("velta::DialogService", "&Descartar");
    case QMessageBox::Help: return QCoreApplication::translate("velta::DialogService", "Aj&uda");
    // Any other button, such as Apply, gets an empty string, and messageBox then keeps Qt's own
    // text for it.
    default: return QString();
    }
}

std::unique_ptr<QMessageBox> QtDialogService::messageBox(const DialogRequest& r, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(r.icon, captionOr(r.caption), r.text, r.buttons, parent);
    for (QAbstractButton* button : box->buttons()) {
        const QString caption = buttonCaption(box->standardButton(button));
        if (!caption.isEmpty())
            button->setText(caption);
    }
    // NoButton leaves the choice of default button to QMessageBox.
    if (r.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(r.defaultButton);
    if (!r.details.isEmpty())
        box->setDetailedText(r.details);
    return box;
}

MsgButton QtDialogService::message(const DialogRequest& r)
{
    const std::unique_ptr<QMessageBox> box = messageBox(r, dialogParent());
    // For a box of standard buttons, exec() returns the StandardButton that was pressed, which is
    // cast back here.
    const int answer = box->exec();
    return static_cast<MsgButton>(answer);
}

QString QtDialogService::fileName(const DialogRequest& r)
{
    if (r.kind == DialogRequest::SaveFile)
        return QFileDialog::getSaveFileName(dialogParent(), r.caption, r.directory, r.filter);
    return QFileDialog::getOpenFileName(dialogParent(), r.caption, r.directory, r.filter);
}

bool QtDialogService::print(const DialogRequest& r, QPrinter& printer)
{
    // A page count picks the report engine's dialog; PrintDialog leaves pages at 0 and so gets the
    // plain QPrintDialog.
    if (r.pages > 0) {
        report::ReportPrintDialog dialog(printer, r.pages, dialogParent());
        if (!r.caption.isEmpty())
            dialog.setWindowTitle(r.caption);
        // The report dialog asks for an export file name through this callback, which opens a save
        // dialog parented to the print dialog itself.
        dialog.askFileName = [&dialog](const QString& caption, const QString& filter, const QString& path) {
            return QFileDialog::getSaveFileName(&dialog, caption, path, filter);
        };
        return dialog.exec() == QDialog::Accepted;
    }
    QPrintDialog dialog(&printer, dialogParent());
    if (!r.caption.isEmpty())
        dialog.setWindowTitle(r.caption);
    return dialog.exec() == QDialog::Accepted;
}

namespace {
// A window-modal QProgressDialog: the screen under it takes no input while the task runs, and
// its events are handled at each step, so the window paints and its button answers.
class QtProgress : public ProgressWindow {
public:
    explicit QtProgress(const DialogRequest& r)
        : dialog_(r.text, r.cancelText, 0, std::max(1, r.total), dialogParent())
    {
        dialog_.setObjectName(QStringLiteral("PD_Progresso"));
        dialog_.setWindowTitle(captionOr(r.caption));
        dialog_.setWindowModality(Qt::WindowModal);
        // A duration of 0 shows the dialog at once instead of after QProgressDialog's usual delay.
        dialog_.setMinimumDuration(0);
        // With autoClose and autoReset off, reaching the maximum neither hides nor resets the
        // dialog; it stays until the QtProgress is destroyed.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
        dialog_.show();
        // Lets the window paint before the task reports its first step.
        QCoreApplication::processEvents();
    }
    bool step(int done, const QString& label) override
    {
        if (!label.isEmpty())
            dialog_.setLabelText(label);
        // A done count past the total is clamped to the maximum.
        dialog_.setValue(std::min(done, dialog_.maximum()));
        // Handles pending events so that the cancel button can be pressed between steps; its state
        // is read right after.
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
};
} // namespace

ProgressWindow::~ProgressWindow() = default;

std::unique_ptr<ProgressWindow> QtDialogService::progress(const DialogRequest& r)
{
    return std::make_unique<QtProgress>(r);
}

// ---- scripted ------------------------------------------------------------------------------

class ScriptedDialogs::Progress : public ProgressWindow {
public:
    // Each open window is counted in openProgress_ from construction to destruction, and
    // openProgressWindows() reports the count.
    explicit Progress(ScriptedDialogs& owner) : owner_(owner) { ++owner_.openProgress_; }
    ~Progress() override { --owner_.openProgress_; }
    bool step(int done, const QString& label) override
    {
        owner_.progressSteps_.append({done, label});
        // With stopProgressAt(3), steps 1 and 2 answer go on and step 3 or higher answers stop; at
        // -1 every step answers go on.
        return owner_.stopProgressAt_ < 0 || done < owner_.stopProgressAt_;
    }

private:
    ScriptedDialogs& owner_;
};

ScriptedDialogs& ScriptedDialogs::stopProgressAt(int done)
{
    stopProgressAt_ = done;
    return *this;
}

std::unique_ptr<ProgressWindow> ScriptedDialogs::progress(const DialogRequest& request)
{
    requests_.append(request);
    if (onRequest)
        onRequest(request);
    return std::make_unique<Progress>(*this);
}

// The service it replaces is remembered in the initializer and put back by the destructor, so
// nested instances restore one another when destroyed in reverse order.
ScriptedDialogs::ScriptedDialogs() : previous_(DialogService::install(this)) {}

ScriptedDialogs::~ScriptedDialogs()
{
    DialogService::install(previous_);
}

ScriptedDialogs& ScriptedDialogs::answer(MsgButton button)
{
    // Stored as an int inside the QVariant and cast back to MsgButton in message().
    answers_.append({DialogRequest::Message, QVariant::fromValue(int(button))});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerFile(const QString& path)
{
    // Stored under OpenFile; take() lets a save dialog use the same answer.
    answers_.append({DialogRequest::OpenFile, path});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerPrint(bool accepted)
{
    answers_.append({DialogRequest::Print, accepted});
    return *this;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const auto& r : requests_)
        if (r.kind == DialogRequest::Message)
            out << r.text;
    return out;
}

QVariant ScriptedDialogs::take(DialogRequest::Kind kind)
{
    // Save and open dialogs share their answers.
    const auto family = [](DialogRequest::Kind k) {
        return k == DialogRequest::SaveFile ? DialogRequest::OpenFile : k;
    };
    // Only the head of the queue is looked at. With [Message Yes] queued, a file dialog gets an
    // invalid QVariant and counts as unscripted, and Yes stays queued for the next message.
    if (!answers_.isEmpty() && family(answers_.first().first) == family(kind))
        return answers_.takeFirst().second;
    ++unscripted_;
    return {};
}

MsgButton ScriptedDialogs::message(const DialogRequest& request)
{
    requests_.append(request);
    if (onRequest)
        onRequest(request);
    const QVariant a = take(DialogRequest::Message);
    if (a.isValid())
        return static_cast<MsgButton>(a.toInt());
    // Unscripted answers: the default button first, then Ok, then the lowest-valued button
    // offered.
    if (request.defaultButton != QMessageBox::NoButton)
        return request.defaultButton;
    if (request.buttons.testFlag(QMessageBox::Ok))
        return QMessageBox::Ok;
    // The bits rise from FirstButton to LastButton, so Yes|No with no default gives Yes, whose
    // flag value is lower than No's.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (request.buttons.testFlag(static_cast<MsgButton>(bit)))
            return static_cast<MsgButton>(bit);
    return QMessageBox::NoButton;
}

QString ScriptedDialogs::fileName(const DialogRequest& request)
{
    requests_.append(request);
    if (onRequest)
        onRequest(request);
    // An invalid QVariant converts to an empty string, which is the answer for a cancelled dialog.
    return take(request.kind).toString();
}

bool ScriptedDialogs::print(const DialogRequest& request, QPrinter&)
{
    requests_.append(request);
    if (onRequest)
        onRequest(request);
    // An invalid QVariant converts to false, which is the answer for a cancelled print dialog.
    return take(DialogRequest::Print).toBool();
}

// ---- convenience ---------------------------------------------------------------------------

std::unique_ptr<ProgressWindow> ShowProgress(const QString& text, const QString& caption, int total,
                                             const QString& cancelText)
{
    DialogRequest r;
    r.kind = DialogRequest::Progress;
    r.text = text;
    r.caption = caption;
    r.total = total;
    r.cancelText = cancelText;
    return DialogService::instance().progress(r);
}

MsgButton ShowMessage(const QString& text, const QString& caption, MsgIcon icon,
                      MsgButtons buttons, MsgButton defaultButton)
{
    DialogRequest r;
    r.kind = DialogRequest::Message;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return DialogService::instance().message(r);
}

MsgButton ShowDetailedMessage(const QString& text, const QString& details, const QString& caption,
                              MsgIcon icon, MsgButtons buttons)
{
    DialogRequest r;
    r.kind = DialogRequest::Message;
    r.text = text;
    r.details = details;
    r.caption = caption;
    r.icon = icon;
    r.buttons = buttons;
    return DialogService::instance().message(r);
}

bool AskYesNo(const QString& text, const QString& caption, MsgButton defaultButton)
{
    // The default button also matters under ScriptedDialogs, where an unscripted question returns
    // it.
    return ShowMessage(text, caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       defaultButton) == QMessageBox::Yes;
}

MsgButton AskYesNoCancel(const QString& text, const QString& caption, MsgButton defaultButton)
{
    const MsgButton a =
        ShowMessage(text, caption, QMessageBox::Question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, defaultButton);
    // Any other answer, such as an unscripted NoButton or a scripted Ok, is reported as Cancel.
    return (a == QMessageBox::Yes || a == QMessageBox::No) ? a : QMessageBox::Cancel;
}

static QString askFile(DialogRequest::Kind kind, const QString& caption, const QString& filter,
                       const QString& directory)
{
    DialogRequest r;
    r.kind = kind;
    r.caption = caption;
    r.filter = filter;
    r.directory = directory;
    return DialogService::instance().fileName(r);
}

QString OpenFileName(const QString& caption, const QString& filter, const QString& directory)
{
    return askFile(DialogRequest::OpenFile, caption, filter, directory);
}

QString SaveFileName(const QString& caption, const QString& filter, const QString& directory)
{
    return askFile(DialogRequest::SaveFile, caption, filter, directory);
}

bool PrintReportDialog(QPrinter& printer, int pages, const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Print;
    r.caption = caption;
    // At least one page, so this request always reaches the report engine's dialog, even for an
    // empty report.
    r.pages = std::max(1, pages);
    return DialogService::instance().print(r, printer);
}

bool PrintDialog(QPrinter& printer, const QString& caption)
{
    DialogRequest r;
    r.kind = DialogRequest::Print;
    r.caption = caption;
    return DialogService::instance().print(r, printer);
}

QString exceptionText(const std::exception& error)
{
    // A DbError supplies its own text() in place of what().
    if (const auto* db = dynamic_cast<const db::DbError*>(&error))
        return db->text();
    return QString::fromUtf8(error.what());
}

void ShowException(const std::exception& error)
{
    ShowMessage(exceptionText(error), QString(), QMessageBox::Critical, QMessageBox::Ok);
}

bool guarded(const std::function<void()>& action)
{
    // AbortError derives from std::runtime_error, so its handler must come before the
    // std::exception one to stay silent; the call still returns false for it.
    try {
        action();
        return true;
    } catch (const AbortError&) {
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        // An exception not derived from std::exception is shown with a fixed text.
        ShowException(std::runtime_error("Erro desconhecido"));
    }
    return false;
}

} // namespace velta
