#pragma once
// The base of the record detail screens: "Novo" (save and insert another), "Grava" (save and
// close) and "Sair", driven by the list's data-control binding.
#include "framework/CF_Global_Form7.h"

class QMenu;

namespace velta {

class TCF_DetailGrid7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    explicit TCF_DetailGrid7(QWidget* parent = nullptr);

    CommandButton* B_Novo = nullptr;
    CommandButton* B_Grava = nullptr;
    QFrame* Template_Separator2 = nullptr;
    CommandButton* B_Sair = nullptr;

    QMenu* Detail_PopupMenu = nullptr;
    MenuItem* Novo1 = nullptr;
    MenuItem* Grava1 = nullptr;
    MenuItem* Sair1 = nullptr;
    QMenu* Child_PopupMenu = nullptr;
    MenuItem* Adiciona1 = nullptr;
    MenuItem* Modifica1 = nullptr;
    MenuItem* Exclui1 = nullptr;

    // Runs the screen's show handler again with the same Sender, if it has one.
    void B_NovoClick(QObject* Sender);
    void B_Novo2Click(QObject* Sender);
    void B_Grava2Click(QObject* Sender);
    void B_SairClick(QObject* Sender);

protected:
    // Gives the screen's data grids the shared grid style sheet `Default` before they are
    // first shown (a grid the screen styled itself keeps its styling).
    void showEvent(QShowEvent* event) override;
};

} // namespace velta
