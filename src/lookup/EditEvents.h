#pragma once
// Exit and key-down events of an edit, as replaceable handlers.
//
// A screen gives an edit an exit handler ("the user left this edit") and a key-down handler
// through the edit's EditEvents; a component such as the lookup button saves the handlers
// the edit had and puts its own in their place, calling the saved ones from it. So a screen
// sets its own handlers first and attaches the lookup afterwards.
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace velta {

using TNotifyEvent = std::function<void(QObject* Sender)>;
// Key is the Qt key code; setting it to 0 swallows the key.
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

class EditEvents : public QObject {
    Q_OBJECT
public:
    // The events of `edit`, created on first use (a child of the edit).
    static EditEvents& of(QWidget* edit);
    static EditEvents* find(QWidget* edit);

    // Runs when the focus moves from the edit to another control, after the edit itself
    // has handled the loss of focus (a data-aware edit has written its field by then).
    // Switching to another window or opening a popup is not leaving the edit.
    TNotifyEvent OnExit;
    // Runs for every key pressed in the edit, before the edit handles it.
    TKeyEvent OnKeyDown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EditEvents(QWidget* edit);
    QPointer<QWidget> edit_;
};

} // namespace velta
