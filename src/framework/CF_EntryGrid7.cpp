/*
 * Builds a base list screen: a toolbar and popup menu over a chain of query, provider, client
 * dataset and data source, with permission flags read from the database. When the screen is shown,
 * FormShow reads the permissions and opens the dataset. UpdateButtons then sets which buttons and
 * menu items can be used. The dataset's after-open, after-post and after-delete events call
 * UpdateButtons again, so the enabled state follows the record count. Reconcile errors go to
 * ResolveUpdateError.
 */
#include "framework/CF_EntryGrid7.h"

#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/ReconcileErrorForm.h"
#include "framework/data/DataSetModel.h"
#include "session/Global_Library.h"
#include "session/Statements.h"

#include <QApplication>
#include <QMenu>

namespace velta {

// Reads the three flags from the first row of the ScreenPermissions statement and keeps them as
// raw QVariants for forbids to judge. With no row, a default-constructed ScreenPermissions is
// returned.
ScreenPermissions readScreenPermissions(db::Connection& conn)
{
    db::Query q(conn, sqlOf(Stmt::ScreenPermissions, conn));
    q.Open();
    ScreenPermissions p;
    if (q.next()) {
        p.noInsert = q.value(QStringLiteral("NO_INSERT"));
        p.noUpdate = q.value(QStringLiteral("NO_UPDATE"));
        p.noDelete = q.value(QStringLiteral("NO_DELETE"));
    }
    return p;
}

namespace {
// Only a non-null value that converts to the integer 1 forbids. For example, "1" forbids, while
// null, 0, 2 or "abc" allow.
bool forbids(const QVariant& flag)
{
    bool ok = false;
    const int v = flag.toInt(&ok);
    return !flag.isNull() && ok && v == 1;
}
} // namespace

TCF_EntryGrid7::TCF_EntryGrid7(QWidget* parent, db::Connection* connection)
    : TCF_Global_Form7(parent)
{
    setObjectName(QStringLiteral("CF_EntryGrid7"));
    setWindowTitle(tr("CF_EntryGrid7"));
    setClientSize(587, 356);

    B_Novo = addToolButton(QStringLiteral("B_Novo"), tr("&Novo"), tr("Cria um novo registro"));
    B_Altera = addToolButton(QStringLiteral("B_Altera"), tr("&Altera"), tr("Altera o registro corrente"));
    B_Exclui = addToolButton(QStringLiteral("B_Exclui"), tr("&Exclui"), tr("Exclui o registro corrente"));
    Template_Separator2 = addToolSeparator(QStringLiteral("Template_Separator2"));
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), tr("&Localiza"), tr("Localiza um registro"));
    B_Print = addToolButton(QStringLiteral("B_Print"), tr("&Imprime"), tr("Imprime relatório de conferência"));
    Template_Separator3 = addToolSeparator(QStringLiteral("Template_Separator3"));
    B_Sair = addToolButton(QStringLiteral("B_Sair"), tr("&Sair"), tr("Fechar a janela"));
    B_Print->OnClick = [this](QObject* s) { B_PrintClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };

    Main_PopupMenu = new QMenu(this);
    Main_PopupMenu->setObjectName(QStringLiteral("Main_PopupMenu"));
    // Creates one popup item. A null handler leaves OnClick unset, as for Localizar and
    // LimparFiltro.
    const auto item = [this](const char* name, const QString& caption, QKeySequence key,
                             void (TCF_EntryGrid7::*handler)(QObject*)) {
        MenuItem* m = addMenuItem(Main_PopupMenu, QLatin1String(name), caption, key, nullptr, this);
        if (handler)
            m->OnClick = [this, handler](QObject* s) { (this->*handler)(s); };
        return m;
    };
    Novo1 = item("Novo1", tr("&Novo"), QKeySequence(Qt::Key_Insert), &TCF_EntryGrid7::Novo1Click);
    Altera1 = item("Altera1", tr("&Altera"), QKeySequence(Qt::ALT | Qt::Key_Return),
                   &TCF_EntryGrid7::Altera1Click);
    Exclui1 = item("Exclui1", tr("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                   &TCF_EntryGrid7::Exclui1Click);
    addMenuSeparator(Main_PopupMenu, QStringLiteral("N3"));
    Localizar = item("Localizar", tr("Localizar"), QKeySequence(Qt::Key_F9), nullptr);
    LimparFiltro = item("LimparFiltro", tr("Limpar Filtro"), QKeySequence(Qt::Key_F10), nullptr);
    addMenuSeparator(Main_PopupMenu, QStringLiteral("N1"));
    Imprime1 = item("Imprime1", tr("&Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P),
                    &TCF_EntryGrid7::Imprime1Click);
    addMenuSeparator(Main_PopupMenu, QStringLiteral("N2"));
    Sair1 = item("Sair1", tr("&Sair"), QKeySequence(Qt::CTRL | Qt::Key_F4), &TCF_EntryGrid7::Sair1Click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Main_PopupMenu->popup(mapToGlobal(p)); });

    // FormCreate: the list has no search of its own.
    Localizar->setVisible(false);
    LimparFiltro->setVisible(false);

    // An explicit connection wins; otherwise the library's connection is used. It may still be
    // null, and FormShow throws in that case.
    if (!connection && Global_Library)
        connection = Global_Library->DBXConnection;
    Main_QRY = new db::SqlQuery(connection, this);
    Main_QRY->setObjectName(QStringLiteral("Main_QRY"));
    Main_DSP = new db::Provider(Main_QRY, this);
    Main_DSP->setObjectName(QStringLiteral("Main_DSP"));
    Main_DSP->setUpdateMode(db::UpdateMode::WhereKeyOnly);
    Main_CDS = new db::ClientDataSet(this);
    Main_CDS->setObjectName(QStringLiteral("Main_CDS"));
    Main_CDS->setProvider(Main_DSP);
    Main_DTS = new db::DataSource(Main_CDS, this);
    Main_DTS->setObjectName(QStringLiteral("Main_DTS"));
    PrintGrid = new GridPrinter(this);

    // All three events call UpdateButtons, so Altera, Exclui and Imprime follow whether the list
    // has records.
    Main_CDS->AfterOpen = [this](db::ClientDataSet* d) { Main_CDSAfterOpen(d); };
    Main_CDS->AfterPost = [this](db::ClientDataSet* d) { Main_CDSAfterPost(d); };
    Main_CDS->AfterDelete = [this](db::ClientDataSet* d) { Main_CDSAfterDelete(d); };
    Main_CDS->OnReconcileError = [this](db::ClientDataSet* d, const db::UpdateError& e,
                                        db::UpdateKind k, db::ReconcileAction& a) {
        Main_CDSReconcileError(d, e, k, a);
    };
    OnShow = [this](QObject* s) { guarded([&] { FormShow(s); }); };
}

// Closes the dataset while the form and its handlers are still whole. The child objects are
// deleted afterwards, when the QObject base class is destroyed.
TCF_EntryGrid7::~TCF_EntryGrid7()
{
    // FormDestroy
    Main_CDS->Close();
}

void TCF_EntryGrid7::FormShow(QObject*)
{
    QApplication::processEvents(); // draw the screen before the database work
    db::Connection* conn = Main_QRY->connection();
    if (!conn)
        throw db::DbError(tr("Nenhuma conexão com o banco de dados."));
    const ScreenPermissions p = PermissionQuery(*conn);
    // The flags are set before Open, because Open fires AfterOpen, whose UpdateButtons must
    // already see them.
    noInsert_ = forbids(p.noInsert);
    noUpdate_ = forbids(p.noUpdate);
    noDelete_ = forbids(p.noDelete);
    Main_CDS->Open();
    UpdateButtons();
}

// Novo depends only on noInsert_. Altera, Exclui and Imprime are disabled when the dataset is
// closed or empty and enabled otherwise, with Exclui also requiring !noDelete_. Hidden buttons are
// left untouched. For example, 3 records with noDelete_ set enable Altera and Imprime and disable
// Exclui. Each menu item then copies its button's enabled state.
void TCF_EntryGrid7::UpdateButtons()
{
    B_Novo->setEnabled(!noInsert_);
    const bool empty = !Main_CDS->Active() || Main_CDS->RecordCount() == 0;
    if (empty) {
        for (CommandButton* b : {B_Altera, B_Exclui, B_Print})
            if (!b->isHidden())
                b->setEnabled(false);
    } else {
        if (!B_Altera->isHidden())
            B_Altera->setEnabled(true);
        if (!B_Print->isHidden())
            B_Print->setEnabled(true);
        if (!B_Exclui->isHidden())
            B_Exclui->setEnabled(!noDelete_);
    }
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    Imprime1->setEnabled(B_Print->isEnabled());
}

void TCF_EntryGrid7::Main_CDSAfterOpen(db::ClientDataSet*)
{
    UpdateButtons();
}

void TCF_EntryGrid7::Main_CDSAfterPost(db::ClientDataSet*)
{
    UpdateButtons();
}

void TCF_EntryGrid7::Main_CDSAfterDelete(db::ClientDataSet*)
{
    UpdateButtons();
}

void TCF_EntryGrid7::Main_CDSReconcileError(db::ClientDataSet* DataSet, const db::UpdateError& E,
                                            db::UpdateKind UpdateKind, db::ReconcileAction& Action)
{
    // Whatever ResolveUpdateError returns becomes the dataset's action for the failed row.
    Action = ResolveUpdateError(DataSet, UpdateKind, E);
}

void TCF_EntryGrid7::B_PrintClick(QObject*)
{
    PrintGrid->Preview();
}

void TCF_EntryGrid7::B_SairClick(QObject*)
{
    Close();
}

void TCF_EntryGrid7::showEvent(QShowEvent* event)
{
    // Same styling as the detail screens: the library's sheet when there is a library, otherwise
    // the default, applied before the base class shows the form.
    data::applyGridStyleToChildren(this, Global_Library ? Global_Library->Default()
                                                        : defaultGridStyleSheet());
    TCF_Global_Form7::showEvent(event);
}

} // namespace velta
