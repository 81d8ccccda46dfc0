#pragma once
// Command buttons and the menu items that click them.
//
// A command's behaviour is the button's OnClick value, so that a binding (the data control,
// the print launcher) can save the handler a screen gave the button and put a wrapper of its
// own in its place. Menu items run the command by clicking their button, so every command has
// one code path.
#include <QAction>
#include <QKeySequence>
#include <QToolButton>
#include <functional>

class QMenu;

namespace velta {

using ClickHandler = std::function<void(QObject* Sender)>;

class CommandButton : public QToolButton {
    Q_OBJECT
public:
    // A toolbar button in the shared style: 65 by 26, flat, bold navy caption with its
    // accelerator letter ("&Novo"), glyph above the caption, hint shown on hover.
    CommandButton(const QString& name, const QString& caption, const QString& hint,
                  QWidget* parent = nullptr);

    // The click handler; may be empty. Replaceable at any time.
    ClickHandler OnClick;

    // Runs OnClick with this button as Sender. Exceptions go to the caller; a click by the
    // user sends them to the error display instead.
    void Click();

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

// A menu item with its own replaceable click handler, which by default clicks its button.
// The key sequences a menu item answers for `shortcut`, the one menus show first: a Return
// key also answers to the keypad's Enter, shown first so users read "Alt+Enter".
QList<QKeySequence> shortcutsFor(const QKeySequence& shortcut);

class MenuItem : public QAction {
    Q_OBJECT
public:
    MenuItem(const QString& name, const QString& caption, const QKeySequence& shortcut,
             QObject* parent);

    ClickHandler OnClick;
    void Click();
};

// Adds to `menu` an item that clicks `button`, and registers its shortcut on `shortcutOwner`
// (normally the screen) so the shortcut works while the menu is closed. `button` may be null:
// the item then does nothing until it gets a handler.
MenuItem* addMenuItem(QMenu* menu, const QString& name, const QString& caption,
                      const QKeySequence& shortcut, CommandButton* button,
                      QWidget* shortcutOwner);
// Adds a named separator to `menu`.
QAction* addMenuSeparator(QMenu* menu, const QString& name);

// The glyph drawn above a command's caption, chosen by the button's name (B_Novo, B_Grava...).
QIcon commandGlyph(const QString& buttonName);

} // namespace velta
