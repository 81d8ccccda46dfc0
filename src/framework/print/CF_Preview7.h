#pragma once
// The report preview: a modal window around the report engine's page viewer, with page
// navigation, a page-number box, a zoom list, a status line and a print button.
#include "framework/CommandButton.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace velta {

namespace report {
class PageViewer;
class ReportRun;
}
class TNumEdit;

class TCF_Preview7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Preview7(QWidget* parent = nullptr);
    ~TCF_Preview7() override;

    report::PageViewer* ppViewer1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* L_Status = nullptr;
    QFrame* ToolBar1 = nullptr;
    CommandButton* B_Sair = nullptr;
    CommandButton* B_Imprime = nullptr;
    QFrame* ToolButton7 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    TNumEdit* NumEdit1 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    MenuItem* Imprime1 = nullptr;
    QAction* N1 = nullptr;
    MenuItem* Irparapgina1 = nullptr;
    MenuItem* Zoom1 = nullptr;
    QAction* N3 = nullptr;
    MenuItem* Sair1 = nullptr;

    // Hands `Report` to the viewer and shows the screen modally; returns when it closes. The
    // report is generated when the page box first gets the focus, not here.
    int Execute(report::ReportRun& Report);
    void done(int result) override;

    // True once the report has been generated during the current showing.
    bool Generated() const { return generated_; }

    void FormShow(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void AdrockComboBox1Change(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void Imprime1Click(QObject* Sender);
    void Irparapgina1Click(QObject* Sender);
    void Zoom1Click(QObject* Sender);
    void B_SairClick(QObject* Sender);
    void Sair1Click(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void stopRun();

    report::ReportRun* report_ = nullptr;
    bool generated_ = false;
};

// The preview on show, set by whoever creates it and cleared after use.
extern TCF_Preview7* CF_Preview7;

} // namespace velta
