/*
 * Implements the data-control binding. bind keeps each button's current click handler and installs
 * wrap, which runs that saved handler before or after the record operation, depending on the
 * command. Buttons that are named only by string are bound when ShowDetail first creates the
 * detail screen. ShowDetail creates one detail screen on demand, hooks its close handler so
 * DetailFormClose can settle unsaved changes, and shows it. DeleteRecord runs inside a transaction
 * and temporarily replaces the table's reconcile-error handler to collect the server's refusal.
 */
#include "framework/vlDataControl.h"

#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "session/Global_Library.h"

#include <QRegularExpression>

namespace velta {

namespace {

// The server's own words for a refused row: PostgreSQL frames them with the severity, the
// routine that raised them (CONTEXT, and what follows) and the error code; the user reads
// the message and its detail.
QString serverMessage(const QString& text)
{
    // Strips a leading severity word, in English or Portuguese, together with the spaces after it.
    static const QRegularExpression severity(QStringLiteral("^(ERROR|ERRO|FATAL):\\s+"));
    static const QRegularExpression context(QStringLiteral("\\n(CONTEXT|CONTEXTO):"));
    // Example: "ERROR:  row is referenced\nDETAIL: key (1) is still used\nCONTEXT: ..." loses
    // "ERROR:  " and everything from "\nCONTEXT:" on, leaving the message and its detail; "(1)"
    // survives because a code must be exactly five letters or digits.
    static const QRegularExpression code(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)\\s*$"));
    QString message = text;
    message.remove(severity);
    const qsizetype at = message.indexOf(context);
    if (at >= 0)
        message.truncate(at);
    // This runs after the cut, so it only removes a code that ends the remaining message itself.
    message.remove(code);
    return message.trimmed();
}

} // namespace

// Parented to owner, so the binding is destroyed with the screen it sits on; owner_ also supplies
// the window the detail screen is created under.
TvlDataControl::TvlDataControl(QWidget* owner) : QObject(owner), owner_(owner)
{
    setObjectName(QStringLiteral("vlDataControl1"));
}

TvlDataControl::~TvlDataControl()
{
    // The detail screen is parented to the owner's window, not to the binding, so the binding
    // deletes it here; the QPointer is null if the screen is already gone, and deleting null does
    // nothing.
    delete detail_.data();
}

void TvlDataControl::bind(Command c, CommandButton* b)
{
    Binding& binding = buttons_[c];
    // A null button, or the button already bound, leaves the binding untouched, so a repeated set
    // never saves the wrapper as its own saved handler.
    if (!b || binding.button == b)
        return;
    binding.button = b;
    // The handler the button holds at this moment becomes the saved one; anything bound to the
    // button later replaces the wrapper.
    binding.saved = b->OnClick;
    b->OnClick = [this, c](QObject* Sender) { wrap(c, Sender); };
}

void TvlDataControl::wrap(Command c, QObject* Sender)
{
    // A copy, so the handler being called stays alive even if buttons_[c] is rebound during the
    // call.
    const ClickHandler saved = buttons_[c].saved;
    const auto runSaved = [&] {
        if (saved)
            saved(Sender);
    };
    // The order decides what the saved handler sees: for Insert it runs before the new row exists;
    // for Edit, after ShowDetail returns; for Delete, after the deletion or a declined
    // confirmation, but not when the deletion throws; for Post, before the row is saved; for
    // PostInsert, after the new row is in.
    switch (c) {
    case Insert:
        runSaved();
        InsertRecord(true);
        break;
    case Edit:
        EditRecord();
        runSaved();
        break;
    case Delete:
        DeleteRecord();
        runSaved();
        break;
    case Post:
        runSaved();
        PostRecord();
        // Saving through this button also closes the detail screen; with the row now posted,
        // DetailFormClose finds nothing being edited and only hides it.
        if (detail_)
            detail_->Close();
        break;
    case PostInsert:
        // The pending row is saved first, then a blank row is added without showing the detail
        // screen.
        if (editing())
            PostRecord();
        InsertRecord(false);
        runSaved();
        break;
    case CommandCount:
        break;
    }
}

void TvlDataControl::setDetailFormClass(const FormClass& cls)
{
    // Classes are compared by their type_info alone; the factory function is not compared.
    if (formClass_.type && cls.type && *formClass_.type == *cls.type)
        return;
    formClass_ = cls;
    if (detail_)
        hookClose();
}

void TvlDataControl::hookClose()
{
    // The screen's existing close handler is kept and runs after DetailFormClose has set the
    // action.
    savedClose_ = detail_->OnClose;
    detail_->OnClose = [this](QObject* Sender, CloseAction& Action) { DetailFormClose(Sender, Action); };
}

db::Connection* TvlDataControl::connection() const
{
    // Each link is checked, because the table may have no provider, the provider no dataset, or
    // the dataset no connection.
    if (mainTable_ && mainTable_->provider() && mainTable_->provider()->DataSet()
        && mainTable_->provider()->DataSet()->connection())
        return mainTable_->provider()->DataSet()->connection();
    // Falls back to the session's connection, and to null when there is no session.
    return Global_Library ? Global_Library->DBXConnection : nullptr;
}

bool TvlDataControl::editing() const
{
    // A missing table counts as not editing.
    return mainTable_
           && (mainTable_->State() == db::DataSetState::Edit
               || mainTable_->State() == db::DataSetState::Insert);
}

void TvlDataControl::EnsureOpen()
{
    // Opened only when inactive; an open table keeps its rows and its current position.
    if (mainTable_ && !mainTable_->Active())
        mainTable_->Open();
}

void TvlDataControl::InsertRecord(bool ShowScreen)
{
    EnsureOpen();
    // Insert comes before ShowDetail, so the screen opens on the new row; FocusFirstField also
    // serves the path where no screen is shown.
    mainTable_->Insert();
    if (ShowScreen)
        ShowDetail();
    FocusFirstField();
}

void TvlDataControl::EditRecord()
{
    // A closed or empty table never opens the screen, so the screen is never shown without a row.
    if (mainTable_ && mainTable_->Active() && mainTable_->RecordCount() > 0)
        ShowDetail();
}

void TvlDataControl::DeleteRecord()
{
    // Declining returns normally, so wrap still runs the saved Delete handler afterwards.
    if (!AskYesNo(tr("Deseja excluir registro?")))
        return;
    db::Connection* conn = connection();
    if (!conn)
        throw db::DbError(tr("Nenhuma conexão para excluir o registro."));
    // A row the database refuses to delete fails the deletion: everything is rolled back and
    // the row stays. The list's update-error handler, when there is one, shows the refusal
    // (its abort stops at once); without one the database's words are the error raised here.
    bool aborted = false;
    bool reported = false;
    QString refusal;
    const db::ReconcileErrorEvent listHandler = mainTable_->OnReconcileError;
    mainTable_->OnReconcileError = [&](db::ClientDataSet* ds, const db::UpdateError& e,
                                       db::UpdateKind kind, db::ReconcileAction& action) {
        // The server's text is cleaned by serverMessage before anyone sees it; the context and the
        // native code pass through unchanged.
        const db::UpdateError refused(serverMessage(e.text()), e.context(), e.nativeCode());
        if (listHandler) {
            listHandler(ds, refused, kind, action);
            reported = true;
        } else if (refusal.isEmpty()) {
            refusal = refused.text();
        }
        // Once any call asks for Abort, later calls cannot clear it.
        aborted = aborted || action == db::ReconcileAction::Abort;
    };
    // Restore puts the list's handler back on every exit, including the throws below; it refers to
    // the local copy, which outlives it because it was declared earlier.
    struct Restore {
        db::ClientDataSet* table;
        const db::ReconcileErrorEvent& handler;
        ~Restore() { table->OnReconcileError = handler; }
    } restore{mainTable_, listHandler};

    // The position is taken before Delete moves off the row, so it can be restored if the deletion
    // fails.
    const db::Bookmark row = mainTable_->GetBookmark();
    conn->StartTransaction();
    try {
        mainTable_->Delete();
        const int refused = mainTable_->ApplyUpdates(-1);
        // When the list's handler has already shown the refusal, or any call chose Abort, the run
        // ends with AbortError rather than an error carrying the text, so the refusal is not
        // reported a second time.
        if (aborted || (refused > 0 && reported))
            throw AbortError();
        // Without a list handler, the cleaned server text becomes the error; a fixed message is
        // used when no text was collected.
        if (refused > 0)
            throw db::DbError(refusal.isEmpty() ? tr("O registro não pôde ser excluído.") : refusal);
        conn->Commit();
    } catch (...) {
        // Checked first, since the failure may come from a step after the transaction has already
        // ended.
        if (conn->InTransaction())
            conn->Rollback();
        // Undoes the local deletion, so the refused row is back in the table before the position
        // is restored.
        mainTable_->CancelUpdates();
        if (mainTable_->BookmarkValid(row)) // back on the row that stays
            mainTable_->GotoBookmark(row);
        throw;
    }
}

void TvlDataControl::PostRecord()
{
    if (!editing())
        return;
    // Post records the row in the table, and ApplyUpdates then sends it to the database; when
    // nothing is being edited, neither step runs.
    mainTable_->Post();
    mainTable_->ApplyUpdates(-1);
}

void TvlDataControl::ShowDetail()
{
    // Close is issued once more after the modal showing ends, whether normally or by an exception,
    // so DetailFormClose settles any row still being edited; the QPointer guards against a screen
    // already deleted.
    const auto closeOnceMore = [this] {
        if (detail_)
            detail_->Close();
    };
    try {
        if (!detail_) {
            if (!formClass_)
                throw std::logic_error("TvlDataControl: DetailFormClass não definido");
            // Parented to the owner's top-level window; with no owner the screen is a top-level
            // window of its own.
            QWidget* parent = owner_ ? owner_->window() : nullptr;
            detail_ = formClass_.create(parent);
            // The detail screen's own handlers are bound by now: bind the deferred buttons.
            for (int c = 0; c < CommandCount; ++c) {
                Binding& b = buttons_[c];
                // Only commands with no button yet and a recorded name are bound here; a name the
                // screen lacks makes findChild return null, which bind ignores.
                if (!b.button && !b.deferredName.isEmpty())
                    bind(Command(c), detail_->findChild<CommandButton*>(b.deferredName));
            }
            // A field set directly takes precedence over one given by name.
            if (!firstTabField_ && !firstTabFieldName_.isEmpty())
                firstTabField_ = detail_->findChild<QWidget*>(firstTabFieldName_);
            // The focus moves only when the screen already has a focused widget, which may not be
            // the case before its first showing.
            FocusFirstField();
            // Hooked once, right after creation, because the same screen instance is reused for
            // every later insert and edit.
            hookClose();
        } else {
            FocusFirstField();
        }
        ShowModal(*detail_);
    } catch (...) {
        closeOnceMore();
        throw;
    }
    closeOnceMore();
}

void TvlDataControl::FocusFirstField()
{
    // Nothing happens without a first field, without a detail screen, or while that screen has no
    // focused widget.
    if (firstTabField_ && detail_ && detail_->focusWidget())
        firstTabField_->setFocus();
}

void TvlDataControl::DetailFormClose(QObject* Sender, CloseAction& Action)
{
    if (!editing()) {
        // With nothing being edited the close only hides the screen, so the single instance stays
        // available for reuse.
        Action = CloseAction::Hide;
    } else {
        // Yes saves and No cancels, and both leave the action as the caller set it; any other
        // answer, such as Cancel or dismissing the box, sets the action to None.
        switch (AskYesNoCancel(tr("Deseja gravar os dados alterados ?"))) {
        case QMessageBox::Yes: PostRecord(); break;
        case QMessageBox::No: mainTable_->Cancel(); break;
        default: Action = CloseAction::None; break;
        }
    }
    // The screen's own close handler runs last and sees, and may change, the action chosen here.
    if (savedClose_)
        savedClose_(Sender, Action);
}

} // namespace velta
