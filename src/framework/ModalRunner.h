#pragma once
// Modal showing of every screen and dialog of the module goes through ShowModal, so that
// tests can drive a modal window without a nested event loop that might never end.
#include <QDialog>
#include <QList>
#include <functional>

namespace velta {

// Shows `dialog` modally and returns its result code (QDialog::result()).
//
// In production this is QDialog::exec(). While a ScriptedModal is installed, the dialog is
// shown, the next scripted step runs on it at once (no nested loop), and if the step leaves
// the dialog open it is ended with Rejected and counted as left open.
int ShowModal(QDialog& dialog);

// RAII test driver for ShowModal: steps run in order, one per modal showing.
class ScriptedModal {
public:
    using Step = std::function<void(QDialog&)>;
    ScriptedModal();
    ~ScriptedModal();
    ScriptedModal(const ScriptedModal&) = delete;
    ScriptedModal& operator=(const ScriptedModal&) = delete;

    ScriptedModal& then(Step step);
    // Steps not yet used.
    int pending() const { return int(steps_.size()); }
    // Modal showings so far, and the object names of the windows shown, in order.
    int shown() const { return int(shownNames_.size()); }
    const QStringList& shownNames() const { return shownNames_; }
    // Showings that no step was left for, and showings a step left open.
    int unscripted() const { return unscripted_; }
    int leftOpen() const { return leftOpen_; }

private:
    friend int ShowModal(QDialog&);
    int run(QDialog& dialog);

    ScriptedModal* previous_ = nullptr;
    QList<Step> steps_;
    QStringList shownNames_;
    int unscripted_ = 0;
    int leftOpen_ = 0;
};

} // namespace velta
