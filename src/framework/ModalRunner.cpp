/*
 * Routes modal showing through ShowModal, which calls QDialog::exec unless a ScriptedModal is
 * installed. Drivers stack through one static pointer: each constructor installs itself and its
 * destructor restores the one it replaced, so nested drivers must end in reverse order. Each
 * showing consumes one queued step.
 */
#include "framework/ModalRunner.h"

namespace velta {

namespace {
ScriptedModal*& currentScript()
{
    static ScriptedModal* script = nullptr;
    return script;
}
} // namespace

int ShowModal(QDialog& dialog)
{
    if (ScriptedModal* script = currentScript())
        return script->run(dialog);
    return dialog.exec();
}

ScriptedModal::ScriptedModal() : previous_(currentScript())
{
    currentScript() = this;
}

ScriptedModal::~ScriptedModal()
{
    currentScript() = previous_;
}

ScriptedModal& ScriptedModal::then(Step step)
{
    steps_.append(std::move(step));
    return *this;
}

int ScriptedModal::run(QDialog& dialog)
{
    shownNames_ << dialog.objectName();
    dialog.setResult(0);
    dialog.show();
    dialog.activateWindow();
    const auto finish = [&] {
        if (dialog.isVisible()) {
            ++leftOpen_;
            dialog.done(QDialog::Rejected);
        }
    };
    if (steps_.isEmpty()) {
        ++unscripted_;
        dialog.done(QDialog::Rejected);
        return dialog.result();
    }
    Step step = steps_.takeFirst();
    try {
        step(dialog);
    } catch (...) {
        // A throwing step still has its dialog closed before the exception propagates, so no
        // window stays shown.
        finish();
        throw;
    }
    finish();
    return dialog.result();
}

} // namespace velta
