#pragma once
// The print launcher: the base of screens that collect what a report needs and then preview or
// print it. Its "Visualiza" and "Imprime" buttons run the descendant's handlers through guarded
// wrappers, so a run cannot start twice at once and the focused input is finished first.
#include "framework/CF_Global_Form7.h"

#include <QObject>
#include <memory>

class QMenu;
class QPrinter;

namespace velta {

namespace report {
class ReportRun;
}

// The system's print dialog over a printer of its own (printer, page range, copies), run
// through the dialog service. The printer keeps the choices for whoever prints afterwards.
class PrintSetupDialog : public QObject {
    Q_OBJECT
public:
    explicit PrintSetupDialog(const QString& name, QObject* parent = nullptr);
    ~PrintSetupDialog() override;

    // Made on first use: opening a printer asks the print system for its settings.
    QPrinter& Printer();
    // Shows the dialog; true when the user accepted it.
    bool Execute();

private:
    std::unique_ptr<QPrinter> printer_;
};

class TCF_Print_Form7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    explicit TCF_Print_Form7(QWidget* parent = nullptr);
    ~TCF_Print_Form7() override;

    CommandButton* B_Visualiza = nullptr;
    CommandButton* B_Imprime = nullptr;
    QFrame* Template_Separator2 = nullptr;
    CommandButton* B_Sair = nullptr;
    PrintSetupDialog* PrintDialog1 = nullptr;

    // Not attached to anything here: a descendant that wants its shortcuts calls
    // AttachPopupMenu.
    QMenu* Print_PopupMenu = nullptr;
    MenuItem* Visualiza1 = nullptr;
    MenuItem* Imprime1 = nullptr;
    QAction* N2 = nullptr;
    MenuItem* Sair1 = nullptr;
    // Makes Print_PopupMenu the context menu of `owner` and its shortcuts active there.
    void AttachPopupMenu(QWidget* owner);

    // The creation handler: saves the handlers bound to B_Visualiza and B_Imprime and binds
    // the guarded wrappers in their place. A descendant binds its handlers while building its
    // controls and calls this at the end of its construction; the first showing runs it when
    // no one has. It runs once.
    void FormCreate(QObject* Sender);
    bool Created() const { return created_; }

    // True while a saved handler runs.
    bool Busy() const { return busy_; }

    // The base handlers do nothing.
    void B_VisualizaClick(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);

    // Shows `Report` in a new preview screen (held in CF_Preview7 meanwhile) and releases it
    // when the preview closes.
    void Preview(report::ReportRun& Report);
    // Runs PrintDialog1 and ignores its answer.
    void B_ConfiguraClick(QObject* Sender);

    void B_SairClick(QObject* Sender);
    void Visualiza1Click(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Sair1Click(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The guarded wrapper of B_Visualiza and B_Imprime.
    void runGuarded(const ClickHandler& saved, QObject* Sender);

    ClickHandler savedPreview_;
    ClickHandler savedPrint_;
    bool busy_ = false;
    bool created_ = false;
};

} // namespace velta
