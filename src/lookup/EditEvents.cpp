/*
 * Attaches at most one named EditEvents child to an edit and filters the edit's events. Focus loss
 * and key presses become calls to OnExit and OnKeyDown, each run inside guarded. of() returns the
 * existing child when there is one, so repeated calls share the same handlers.
 */
#include "lookup/EditEvents.h"

#include "framework/DialogService.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace velta {

namespace {
const char* const kName = "EditEvents";
}

EditEvents::EditEvents(QWidget* edit)
    : QObject(edit)
    , edit_(edit)
{
    // find looks the child up by this name, which is what stops of() from installing a second
    // filter.
    setObjectName(QLatin1String(kName));
    edit->installEventFilter(this);
}

EditEvents* EditEvents::find(QWidget* edit)
{
    return edit ? edit->findChild<EditEvents*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)
                : nullptr;
}

EditEvents& EditEvents::of(QWidget* edit)
{
    if (EditEvents* e = find(edit))
        return *e;
    return *new EditEvents(edit);
}

bool EditEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_)
        return false;
    if (event->type() == QEvent::FocusOut && OnExit) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to a popup passes through without calling the handler.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        // The edit handles its loss of focus first (event() itself passes no filter), then
        // the handler runs.
        watched->event(event);
        // Run from a copy, so the handler can replace OnExit while it runs without destroying the
        // function being called.
        const TNotifyEvent handler = OnExit;
        guarded([&] { handler(watched); });
        return true;
    }
    if (event->type() == QEvent::KeyPress && OnKeyDown) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        const TKeyEvent handler = OnKeyDown;
        guarded([&] { handler(watched, code, key->modifiers()); });
        // A handler that set code to 0 consumes the key; for any other value the edit still
        // receives the original event.
        return code == 0;
    }
    return false;
}

} // namespace velta
