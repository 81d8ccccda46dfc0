/*
 * Builds a fixed-size detail dialog with a toolbar (Novo, Grava, Sair) and two popup menus. The
 * Novo and Grava menu items forward to their toolbar buttons' Click, so whatever handler is
 * assigned to a button also serves its menu item and shortcut. Novo reruns the form's OnShow
 * handler and Sair closes the form. Grava gets no handler here, so it does whatever a subclass or
 * caller assigns to B_Grava->OnClick. Child grids receive the shared grid style before the form is
 * shown.
 */
#include "framework/CF_DetailGrid7.h"

#include "framework/data/DataSetModel.h"
#include "session/Global_Library.h"

#include <QMenu>

namespace velta {

TCF_DetailGrid7::TCF_DetailGrid7(QWidget* parent) : TCF_Global_Form7(parent)
{
    setObjectName(QStringLiteral("CF_DetailGrid7"));
    setWindowTitle(tr("CF_DetailGrid7"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setClientSize(624, 379);

    B_Novo = addToolButton(QStringLiteral("B_Novo"), tr("&Novo"), tr("Gravar e inserir um registro"));
    B_Grava = addToolButton(QStringLiteral("B_Grava"), tr("&Grava"), tr("Gravar e fechar a tela"));
    Template_Separator2 = addToolSeparator(QStringLiteral("Template_Separator2"));
    B_Sair = addToolButton(QStringLiteral("B_Sair"), tr("&Sair"), tr("Fechar a janela"));
    B_Novo->OnClick = [this](QObject* s) { B_NovoClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };

    Detail_PopupMenu = new QMenu(this);
    Detail_PopupMenu->setObjectName(QStringLiteral("Detail_PopupMenu"));
    Novo1 = addMenuItem(Detail_PopupMenu, QStringLiteral("Novo1"), tr("&Novo"),
                        QKeySequence(Qt::Key_Insert), nullptr, this);
    Novo1->OnClick = [this](QObject* s) { B_Novo2Click(s); };
    Grava1 = addMenuItem(Detail_PopupMenu, QStringLiteral("Grava1"), tr("&Grava"),
                         QKeySequence(Qt::CTRL | Qt::Key_S), nullptr, this);
    Grava1->OnClick = [this](QObject* s) { B_Grava2Click(s); };
    addMenuSeparator(Detail_PopupMenu, QStringLiteral("N1"));
    Sair1 = addMenuItem(Detail_PopupMenu, QStringLiteral("Sair1"), tr("&Sair"),
                        QKeySequence(Qt::CTRL | Qt::Key_F4), nullptr, this);

    Child_PopupMenu = new QMenu(this);
    Child_PopupMenu->setObjectName(QStringLiteral("Child_PopupMenu"));
    Adiciona1 = addMenuItem(Child_PopupMenu, QStringLiteral("Adiciona1"), tr("&Adiciona"),
                            QKeySequence(Qt::CTRL | Qt::Key_Insert), nullptr, nullptr);
    Modifica1 = addMenuItem(Child_PopupMenu, QStringLiteral("Modifica1"), tr("&Modifica"),
                            QKeySequence(Qt::CTRL | Qt::Key_Return), nullptr, nullptr);
    Exclui1 = addMenuItem(Child_PopupMenu, QStringLiteral("Exclui1"), tr("&Exclui"),
                          QKeySequence(Qt::CTRL | Qt::Key_Delete), nullptr, nullptr);

    // A right-click anywhere on the form opens Detail_PopupMenu at the cursor, after mapping the
    // point to screen coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Detail_PopupMenu->popup(mapToGlobal(p)); });
}

void TCF_DetailGrid7::B_NovoClick(QObject* Sender)
{
    if (OnShow) {
        // The handler is copied before the call, so it stays alive even if it reassigns OnShow
        // while running.
        const ClickHandler handler = OnShow;
        handler(Sender);
    }
}

void TCF_DetailGrid7::B_Novo2Click(QObject*)
{
    B_Novo->Click();
}

void TCF_DetailGrid7::B_Grava2Click(QObject*)
{
    B_Grava->Click();
}

void TCF_DetailGrid7::B_SairClick(QObject*)
{
    Close();
}

void TCF_DetailGrid7::showEvent(QShowEvent* event)
{
    // Global_Library may be null, and then the built-in default sheet is used. Styling happens
    // before the base showEvent, so grids are already styled when first painted.
    data::applyGridStyleToChildren(this, Global_Library ? Global_Library->Default()
                                                        : defaultGridStyleSheet());
    TCF_Global_Form7::showEvent(event);
}

} // namespace velta
