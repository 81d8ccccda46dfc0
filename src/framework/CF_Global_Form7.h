#pragma once
// The base screen of the module: the shared toolbar look, fixed size, centred, and the Enter
// rule (Enter moves the focus on, as Tab does).
#include "db/Field.h"
#include "framework/CommandButton.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QFrame;
class QHBoxLayout;

namespace velta::db {
class ClientDataSet;
}

namespace velta {

// What closing a screen does, as decided by its close handlers.
enum class CloseAction { None, Hide, Free, Minimize };
using CloseHandler = std::function<void(QObject* Sender, CloseAction& Action)>;

// Marks a table view as a plain data grid: Enter there (also in an open cell editor) moves its
// current column instead of moving the focus on (see TCF_Global_Form7::FormKeyPress).
void markPlainGrid(QAbstractItemView* view, bool plain = true);
bool isPlainGrid(const QObject* object);
// Marks a grid in which Enter moves to the next cell exactly as Tab does, also from an open
// cell editor (the grid views of the template queries editor).
void markEnterMovesToNextCell(QAbstractItemView* view, bool on = true);
bool entersMoveToNextCell(const QObject* object);

class TCF_Global_Form7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Global_Form7(QWidget* parent = nullptr);
    ~TCF_Global_Form7() override;

    // The toolbar colour, red 157, green 157, blue 255.
    static QColor toolBarColor() { return QColor(157, 157, 255); }

    QFrame* Panel_ToolBar = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QFrame* ToolBar1 = nullptr;
    QFrame* Template_Separator1 = nullptr;
    QFrame* Panel_Separator_1 = nullptr;
    QFrame* Bevel_Panel = nullptr;

    // The area under the toolbar where a descendant lays out its controls.
    QWidget* clientArea() const { return client_; }
    // Sets the size of the whole client area (toolbar included); the window cannot be resized.
    void setClientSize(int width, int height);

    // Appends a command button, or a divider, to ToolBar1 (left to right).
    CommandButton* addToolButton(const QString& name, const QString& caption, const QString& hint);
    QFrame* addToolSeparator(const QString& name);

    // Key preview: while on, FormKeyPress sees every key press before the focused control.
    bool KeyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on) { keyPreview_ = on; }

    // The Enter rule. `Key` may be set to the null character to consume it.
    void FormKeyPress(QObject* Sender, QChar& Key);

    // Sets each named field's update flags to exactly `Flags` and clears its required flag,
    // in order; a name the dataset lacks fails with its field-not-found error at that name.
    static void SetFieldUpdateFlags(db::ClientDataSet& DataSet, const QStringList& FieldNames,
                                    db::ProviderFlags Flags);
    // The listed fields (exact names) get in update, in where and in key; every other field
    // loses in where. Names that match no field are ignored.
    static void SetKeyFields(db::ClientDataSet& DataSet, const QStringList& KeyFieldNames);

    // The screen's show and close handlers, replaceable values as on buttons. OnShow runs
    // each time the screen is shown; OnClose runs when it is asked to close, with Action
    // preset to Hide; setting Action to None keeps the screen open. An error raised by
    // OnClose goes to the error display and keeps the screen open.
    ClickHandler OnShow;
    CloseHandler OnClose;

    // Asks the screen to close (runs OnClose). Returns true when it closed.
    bool Close();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handlePreviewKey(QObject* receiver, QKeyEvent* event);

    QWidget* client_ = nullptr;
    QHBoxLayout* toolLayout_ = nullptr;
    bool keyPreview_ = true;
    bool centred_ = false;
};

// The OK/Cancel dialog: B_OK ends it with result 1, B_Cancela (or closing it any other way)
// with result 2.
class TCF_Dialog_Form7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    enum Result { ResultOK = 1, ResultCancel = 2 };

    explicit TCF_Dialog_Form7(QWidget* parent = nullptr);

    CommandButton* B_OK = nullptr;
    CommandButton* B_Cancela = nullptr;

    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override; // closing without a button means Cancel
};

} // namespace velta
