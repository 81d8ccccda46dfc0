#pragma once
// Every message box, question, file dialog, print dialog and progress window of the module goes
// through the dialog service, so that tests can answer them from a script and check what was asked.
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QVariant>
#include <exception>
#include <stdexcept>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace velta {

using MsgIcon = QMessageBox::Icon;
using MsgButton = QMessageBox::StandardButton;
using MsgButtons = QMessageBox::StandardButtons;

// One request made of the service, as recorded by ScriptedDialogs.
struct DialogRequest {
    enum Kind { Message, OpenFile, SaveFile, Print, Progress };
    Kind kind = Message;
    QString text;         // message text (empty for file and print dialogs)
    QString details;      // message: further detail the user may unfold (empty: none)
    QString caption;      // window title
    MsgIcon icon = QMessageBox::NoIcon;
    MsgButtons buttons;   // message buttons offered
    MsgButton defaultButton = QMessageBox::NoButton;
    QString directory;    // file dialogs: start folder or proposed file
    QString filter;       // file dialogs: "Text (*.txt);;All (*)"
    int total = 0;        // progress: the number of steps of the task
    QString cancelText;   // progress: the caption of the button that stops the task
    int pages = 0;        // print: a report's page count; > 0 asks with the report engine's
                          // dialog, which also offers printing to a file in an export format
};

// A progress window over a task of a known number of steps, open while it lives. The task
// reports each step done; the answer is false once the user asked to stop.
class ProgressWindow {
public:
    virtual ~ProgressWindow();
    // `done` steps of the request's total are done; `label` replaces the window's text.
    virtual bool step(int done, const QString& label) = 0;
};

class DialogService {
public:
    virtual ~DialogService();

    // A message box or question; returns the button pressed (Escape or the close box give
    // the Cancel or No button when offered, else the only button).
    virtual MsgButton message(const DialogRequest& request) = 0;
    // A file dialog; returns the chosen path, or an empty string when cancelled.
    virtual QString fileName(const DialogRequest& request) = 0;
    // The print dialog over a printer; true when the user accepted it (the printer then
    // holds the chosen settings).
    virtual bool print(const DialogRequest& request, QPrinter& printer) = 0;
    // A progress window (text, caption, total and cancelText of the request), shown at once.
    virtual std::unique_ptr<ProgressWindow> progress(const DialogRequest& request) = 0;

    // The service in force: the production one unless a test installed its own.
    static DialogService& instance();
    // Makes `service` the one in force (nullptr restores the production service) and
    // returns the one it replaces.
    static DialogService* install(DialogService* service);
};

// The production service: Qt dialogs, parented to the active window.
class QtDialogService : public DialogService {
public:
    // The box message() shows for `request`: its buttons captioned in Portuguese ("Sim",
    // "Não", "Cancelar", "OK"...).
    static std::unique_ptr<QMessageBox> messageBox(const DialogRequest& request, QWidget* parent);

    MsgButton message(const DialogRequest& request) override;
    QString fileName(const DialogRequest& request) override;
    bool print(const DialogRequest& request, QPrinter& printer) override;
    std::unique_ptr<ProgressWindow> progress(const DialogRequest& request) override;
};

// A test double: records every request and answers from a script queue. Constructing it
// installs it; destroying it restores the service that was in force before.
//
// Answers are taken in order. When the queue is empty a message is answered with its default
// button (else Ok when offered, else its first button), a file dialog with an empty path and a
// print dialog with "cancelled"; such requests are counted in unscripted().
class ScriptedDialogs : public DialogService {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    ScriptedDialogs& answer(MsgButton button);       // next message or question
    ScriptedDialogs& answerFile(const QString& path); // next file dialog ("" = cancelled)
    ScriptedDialogs& answerPrint(bool accepted);     // next print dialog
    // Progress windows answer "stop" once `done` steps are reported (-1: never, the default).
    ScriptedDialogs& stopProgressAt(int done);

    // Runs on every request before it is answered (for example to look at the screen's
    // state at the moment of the question).
    std::function<void(const DialogRequest&)> onRequest;

    const QList<DialogRequest>& requests() const { return requests_; }
    const DialogRequest& last() const { return requests_.last(); }
    QStringList texts() const;       // texts of the message requests, in order
    int pending() const { return int(answers_.size()); }
    // Every step reported to the progress windows, in order: (done, label).
    const QList<std::pair<int, QString>>& progressSteps() const { return progressSteps_; }
    // How many progress windows are open now.
    int openProgressWindows() const { return openProgress_; }
    int unscripted() const { return unscripted_; }
    void clear()
    {
        requests_.clear();
        progressSteps_.clear();
    }

    MsgButton message(const DialogRequest& request) override;
    QString fileName(const DialogRequest& request) override;
    bool print(const DialogRequest& request, QPrinter& printer) override;
    std::unique_ptr<ProgressWindow> progress(const DialogRequest& request) override;

private:
    class Progress;
    QVariant take(DialogRequest::Kind kind);
    int stopProgressAt_ = -1;
    QList<std::pair<int, QString>> progressSteps_;
    int openProgress_ = 0;

    DialogService* previous_ = nullptr;
    QList<std::pair<DialogRequest::Kind, QVariant>> answers_;
    QList<DialogRequest> requests_;
    int unscripted_ = 0;
};

// The Portuguese caption of a standard message-box button (empty for one without).
QString buttonCaption(MsgButton button);

// Convenience calls through the service in force.
MsgButton ShowMessage(const QString& text, const QString& caption,
                      MsgIcon icon = QMessageBox::Information,
                      MsgButtons buttons = QMessageBox::Ok,
                      MsgButton defaultButton = QMessageBox::NoButton);
// A message whose box also offers `details` (for example the database's own error text) for
// the user to unfold under the text.
MsgButton ShowDetailedMessage(const QString& text, const QString& details, const QString& caption,
                              MsgIcon icon = QMessageBox::Critical,
                              MsgButtons buttons = QMessageBox::Ok);
// Yes/No question; true when answered Yes.
bool AskYesNo(const QString& text, const QString& caption = {},
              MsgButton defaultButton = QMessageBox::Yes);
// Yes/No/Cancel question; returns Yes, No or Cancel.
MsgButton AskYesNoCancel(const QString& text, const QString& caption = {},
                         MsgButton defaultButton = QMessageBox::Yes);
QString OpenFileName(const QString& caption, const QString& filter, const QString& directory = {});
QString SaveFileName(const QString& caption, const QString& filter, const QString& directory = {});
bool PrintDialog(QPrinter& printer, const QString& caption = {});
// The report engine's print dialog over a report of `pages` pages: printer, range, copies, or
// "Imprimir em arquivo" (the printer's output file name then names the file and its format).
bool PrintReportDialog(QPrinter& printer, int pages, const QString& caption = {});
// A progress window over `total` steps, with a button captioned `cancelText` that stops the task.
std::unique_ptr<ProgressWindow> ShowProgress(const QString& text, const QString& caption, int total,
                                             const QString& cancelText);

// The module's error display: shows the error's text with the error icon and an OK button,
// under the application's display name.
void ShowException(const std::exception& error);
// The text ShowException shows for an error (DbError's own text, else what() as UTF-8).
QString exceptionText(const std::exception& error);

// A silent stop: ends the operation under way without a message (the user chose to abort).
class AbortError : public std::runtime_error {
public:
    AbortError() : std::runtime_error("Operation aborted") {}
};

// Runs `action`; an exception it raises goes to the error display instead of further up
// (AbortError is swallowed without a message).
// Returns true when the action finished without one. Used where an event of the toolkit
// (a click, a menu item, a timer) starts module code.
bool guarded(const std::function<void()>& action);

} // namespace velta
