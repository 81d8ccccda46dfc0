/*
 * Assembles the designer dialog: named actions that the menus and toolbar share, a toolbox and a
 * data tree that start drags, the DesignCanvas inside a scroll area, and the PropertyEditor. All
 * editing goes through the one DesignerModel, and its signals drive refreshDataTree and
 * refreshState. These two rebuild the enabled actions, the data tree and the status line from the
 * model each time, rather than keeping state of their own. Every action runs through guarded, so
 * ReportError and other std exceptions reach an error box instead of the event loop. File dialogs,
 * error display and the running of the preview are std::function members that the constructor sets
 * to QFileDialog, QMessageBox and exec.
 */
#include "report/designer/ReportDesigner.h"

#include "report/Devices.h"
#include "report/Renderer.h"
#include "report/designer/DesignCanvas.h"
#include "report/designer/PropertyEditor.h"
#include "report/viewer/PageViewer.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace velta::report {

namespace {

// Filters are separated by ";;", and the second one lets any file be picked.
const QString kLayoutFilter = QStringLiteral("Relatórios (*.vrl);;Todos os arquivos (*)");

// The toolbox: element kinds dragged onto a band.
class Toolbox : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Only the first item is dragged. Its payload is the ElementKind integer stored under
    // Qt::UserRole, written as decimal text under kElementMime.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        // A null result means no drag starts.
        if (items.isEmpty())
            return nullptr;
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(kElementMime),
                      QByteArray::number(items.first()->data(Qt::UserRole).toInt()));
        return mime;
    }
};

// The data tree: pipelines and their fields; a field is dragged onto a band.
class DataTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        // Top-level items are pipelines, so only a field (an item with a parent) can be dragged.
        if (items.isEmpty() || !items.first()->parent())
            return nullptr;
        auto* mime = new QMimeData;
        // The payload is "pipeline\nfield" in UTF-8, for example "Orders\nTotal" for the field
        // Total of the pipeline Orders.
        const QString text = items.first()->parent()->text(0) + QLatin1Char('\n')
            + items.first()->text(0);
        mime->setData(QLatin1String(kFieldMime), text.toUtf8());
        return mime;
    }
};

// The preview: the page viewer with page navigation, zoom, PDF output and close.
class PreviewWindow : public QDialog {
public:
    // askSave and showError come from the designer, so saving a PDF uses the same dialog and error
    // functions.
    PreviewWindow(QWidget* parent, std::function<QString(QWidget*, const QString&, const QString&)> askSave,
                  std::function<void(QWidget*, const QString&)> showError)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("DesignerPreview"));
        setWindowTitle(tr("Visualizar"));
        resize(900, 760);
        viewer = new PageViewer(this);
        viewer->setObjectName(QStringLiteral("PageViewer"));
        auto* bar = new QToolBar(this);
        // Object names make each action findable with findChild.
        auto add = [&](const char* name, const QString& text, auto slot) {
            QAction* a = bar->addAction(text, this, slot);
            a->setObjectName(QLatin1String(name));
        };
        add("A_Primeira", tr("Primeira"), [this] { viewer->firstPage(); });
        add("A_Anterior", tr("Anterior"), [this] { viewer->priorPage(); });
        add("A_Proxima", tr("Próxima"), [this] { viewer->nextPage(); });
        add("A_Ultima", tr("Última"), [this] { viewer->lastPage(); });
        bar->addSeparator();
        add("A_LarguraPagina", tr("Largura da página"),
            [this] { viewer->setZoomSetting(PageViewer::ZoomSetting::PageWidth); });
        add("A_PaginaInteira", tr("Página inteira"),
            [this] { viewer->setZoomSetting(PageViewer::ZoomSetting::WholePage); });
        bar->addSeparator();
        add("A_Imprimir", tr("Imprimir..."), [this] { viewer->print(); });
        add("A_SalvarPdf", tr("Salvar PDF..."), [this, askSave, showError] {
            // Without a rendered document there is nothing to write.
            if (!viewer->document())
                return;
            const QString path = askSave(this, tr("Salvar PDF"), tr("PDF (*.pdf)"));
            if (path.isEmpty())
                return;
            try {
                // A ReportError from writing is shown, and the preview stays open.
                writePdf(*viewer->document(), path);
            } catch (const ReportError& e) {
                showError(this, e.text());
            }
        });
        bar->addSeparator();
        // accept ends the modal loop that runPreview started.
        add("A_FecharVisualizar", tr("Fechar"), [this] { accept(); });
        auto* status = new QLabel(this);
        status->setObjectName(QStringLiteral("L_Status"));
        connect(viewer, &PageViewer::statusChanged, status, &QLabel::setText);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        layout->addWidget(viewer, 1);
        layout->addWidget(status);
    }
    PageViewer* viewer;
};

} // namespace

ReportDesigner::ReportDesigner(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(tr("Gerador de Relatórios"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1200, 850);

    askOpenFile = [](QWidget* parent, const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    };
    askSaveFile = [](QWidget* parent, const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
    };
    showError = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, tr("Erro"), text);
    };
    // exec blocks until the preview closes.
    runPreview = [](QDialog& preview) { preview.exec(); };

    // buildPanels and buildMenus look actions up by object name, so buildActions must run first.
    // buildMenus also uses layout(), which is created in buildPanels.
    buildActions();
    buildPanels();
    buildMenus();

    // Every layout change rebuilds the data tree and the action states. The undo stack's
    // indexChanged keeps the Desfazer and Refazer actions current.
    connect(&model_, &DesignerModel::layoutChanged, this, &ReportDesigner::refreshDataTree);
    connect(&model_, &DesignerModel::layoutChanged, this, &ReportDesigner::refreshState);
    connect(&model_, &DesignerModel::selectionChanged, this, &ReportDesigner::refreshState);
    connect(&model_, &DesignerModel::modifiedChanged, this, &ReportDesigner::refreshState);
    connect(model_.undoStack(), &QUndoStack::indexChanged, this, &ReportDesigner::refreshState);
    // The model holds the zoom, and the box only mirrors it.
    connect(&model_, &DesignerModel::zoomChanged, this, [this](int z) {
        zoomBox_->setCurrentText(QStringLiteral("%1%").arg(z));
    });
    // No signal has fired yet, so the first fill is done by hand.
    refreshDataTree();
    refreshState();
}

ReportDesigner::~ReportDesigner()
{
    // The model goes before the widgets that show it, and those widgets still emit while
    // QWidget's destructor hides and deletes them (the editable zoom box reports its text when
    // it loses the focus): cut every widget's connection to this object first.
    model_.blockSignals(true);
    // The undo stack is blocked too, because its indexChanged is connected to refreshState.
    model_.undoStack()->blockSignals(true);
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

// ReportError is caught first so that its text() is shown. Any other std::exception shows what()
// decoded as UTF-8. Other thrown types are not caught here.
template <typename F>
void ReportDesigner::guarded(F&& f)
{
    try {
        f();
    } catch (const ReportError& e) {
        showError(this, e.text());
    } catch (const std::exception& e) {
        showError(this, QString::fromUtf8(e.what()));
    }
}

QAction* ReportDesigner::action(const QString& objectName) const
{
    // Returns null for a name that no action has.
    return findChild<QAction*>(objectName);
}

void ReportDesigner::buildActions()
{
    // make creates an action owned by the dialog, with a shortcut only when the key is not empty.
    // The slot is copied into the connection and runs inside guarded.
    auto make = [this](const char* name, const QString& text, QKeySequence key, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, slot] { guarded(slot); });
        return a;
    };
    DesignerModel& m = model_;
    // The lambdas hold a reference to model_, which is a member and lives as long as the actions,
    // which are children of this dialog.
    make("A_Novo", tr("&Novo"), QKeySequence::New, [&m] { m.newLayout(); });
    make("A_AbrirArquivo", tr("&Abrir arquivo..."), QKeySequence::Open, [this] { openLayoutFile(); });
    make("A_Salvar", tr("&Salvar"), QKeySequence::Save, [this] { saveLayout(); });
    make("A_SalvarArquivo", tr("Salvar em a&rquivo..."), QKeySequence::SaveAs,
         [this] { saveLayoutToFile(); });
    make("A_Visualizar", tr("&Visualizar"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { preview(); });
    make("A_Fechar", tr("&Fechar"), QKeySequence(), [this] { close(); });
    make("A_Desfazer", tr("&Desfazer"), QKeySequence::Undo, [&m] { m.undo(); });
    make("A_Refazer", tr("&Refazer"), QKeySequence::Redo, [&m] { m.redo(); });
    make("A_Recortar", tr("Recor&tar"), QKeySequence::Cut, [&m] { m.cut(); });
    make("A_Copiar", tr("&Copiar"), QKeySequence::Copy, [&m] { m.copy(); });
    make("A_Colar", tr("C&olar"), QKeySequence::Paste, [&m] { m.paste(); });
    make("A_Excluir", tr("&Excluir"), QKeySequence(), [&m] { m.deleteSelection(); });
    make("A_SelecionarTudo", tr("Selecionar &tudo"), QKeySequence::SelectAll, [&m] { m.selectAll(); });
    make("A_Titulo", tr("&Título"), QKeySequence(), [&m] { m.insertBand(BandKind::Title); });
    make("A_CabecalhoPagina", tr("&Cabeçalho de página"), QKeySequence(),
         [&m] { m.insertBand(BandKind::PageHeader); });
    // Group and Detail are inserted around or under the band selected at the moment the action
    // runs.
    make("A_Grupo", tr("&Grupo"), QKeySequence(), [&m] { m.insertGroup(m.selectedBand()); });
    make("A_Detalhe", tr("&Detalhe"), QKeySequence(), [&m] { m.insertDetail(m.selectedBand()); });
    make("A_Sumario", tr("&Sumário"), QKeySequence(), [&m] { m.insertBand(BandKind::Summary); });
    make("A_RodapePagina", tr("&Rodapé de página"), QKeySequence(),
         [&m] { m.insertBand(BandKind::PageFooter); });
    make("A_ExcluirBanda", tr("&Excluir banda"), QKeySequence(), [&m] { m.deleteBand(m.selectedBand()); });
    make("A_ZoomMais", tr("&Aumentar zoom"), QKeySequence::ZoomIn, [&m] { m.zoomIn(); });
    make("A_ZoomMenos", tr("&Diminuir zoom"), QKeySequence::ZoomOut, [&m] { m.zoomOut(); });
    make("A_Zoom100", tr("&Tamanho real"), QKeySequence(), [&m] { m.setZoom(100); });
    // The slot does nothing. Snapping follows the toggled connection below, starting from the
    // model's current setting.
    QAction* grid = make("A_Grade", tr("Alinhar à &grade"), QKeySequence(), [] {});
    grid->setCheckable(true);
    grid->setChecked(model_.snapToGrid());
    connect(grid, &QAction::toggled, this, [this](bool on) { model_.setSnapToGrid(on); });
    // The canvas handles Delete itself; the menu item only shows the key.
    action(QStringLiteral("A_Excluir"))->setShortcut(QKeySequence::Delete);
    // With WidgetShortcut, the Delete key triggers the action only while a widget carrying the
    // action has focus, so Delete typed in other fields stays with those fields.
    action(QStringLiteral("A_Excluir"))->setShortcutContext(Qt::WidgetShortcut);
}

void ReportDesigner::buildMenus()
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MenuDesigner"));
    // An empty name in the list stands for a separator.
    auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!*n)
                menu->addSeparator();
            else
                menu->addAction(action(QLatin1String(n)));
        }
    };
    add(bar->addMenu(tr("&Arquivo")), {"A_Novo", "A_AbrirArquivo", "", "A_Salvar",
                                      "A_SalvarArquivo", "", "A_Visualizar", "", "A_Fechar"});
    add(bar->addMenu(tr("&Editar")), {"A_Desfazer", "A_Refazer", "", "A_Recortar", "A_Copiar",
                                     "A_Colar", "A_Excluir", "", "A_SelecionarTudo"});
    QMenu* bands = bar->addMenu(tr("&Banda"));
    add(bands->addMenu(tr("&Inserir")), {"A_Titulo", "A_CabecalhoPagina", "A_Grupo",
                                         "A_Detalhe", "A_Sumario", "A_RodapePagina"});
    add(bands, {"A_ExcluirBanda"});
    add(bar->addMenu(tr("E&xibir")), {"A_ZoomMais", "A_ZoomMenos", "A_Zoom100", "", "A_Grade"});
    // layout() is the QVBoxLayout from buildPanels, and setMenuBar puts the bar above it.
    layout()->setMenuBar(bar);
}

void ReportDesigner::buildPanels()
{
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBarDesigner"));
    for (const char* n : {"A_Salvar", "A_Visualizar", "", "A_Desfazer", "A_Refazer", "",
                          "A_Recortar", "A_Copiar", "A_Colar", "A_Excluir", "", "A_ZoomMenos",
                          "A_ZoomMais"}) {
        if (!*n)
            tools->addSeparator();
        else
            tools->addAction(action(QLatin1String(n)));
    }
    zoomBox_ = new QComboBox(tools);
    zoomBox_->setObjectName(QStringLiteral("CB_Zoom"));
    zoomBox_->setEditable(true);
    for (int z : {50, 75, 100, 125, 150, 200})
        zoomBox_->addItem(QStringLiteral("%1%").arg(z));
    zoomBox_->setCurrentText(QStringLiteral("%1%").arg(model_.zoom()));
    // textActivated fires for a picked item or for typed text confirmed with Enter. For example, "
    // 130 % " becomes 130 once '%' is removed and the text trimmed.
    connect(zoomBox_, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const int z = QString(text).remove(QLatin1Char('%')).trimmed().toInt(&ok);
        if (ok)
            model_.setZoom(z);
        // The box is always reset to the model's zoom, so text that does not parse, such as "abc",
        // reverts, and the box shows the zoom the model kept.
        zoomBox_->setCurrentText(QStringLiteral("%1%").arg(model_.zoom()));
    });
    tools->addWidget(zoomBox_);

    // Left: toolbox over data tree.
    toolbox_ = new Toolbox(this);
    toolbox_->setObjectName(QStringLiteral("LB_Componentes"));
    toolbox_->setDragEnabled(true);
    toolbox_->setDragDropMode(QAbstractItemView::DragOnly);
    const std::pair<ElementKind, QString> kinds[] = {
        {ElementKind::Text, tr("Texto")},        {ElementKind::Field, tr("Campo")},
        {ElementKind::System, tr("Variável do sistema")}, {ElementKind::Total, tr("Total")},
        {ElementKind::Line, tr("Linha")},        {ElementKind::Rect, tr("Retângulo")},
        {ElementKind::Image, tr("Imagem")}};
    for (const auto& [kind, text] : kinds) {
        auto* item = new QListWidgetItem(text, toolbox_);
        item->setData(Qt::UserRole, int(kind));
    }
    // A double click places the element at the top-left corner of the selected band.
    connect(toolbox_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Any error from the model during placement is shown in the error box.
        guarded([&] {
            model_.placeElement(model_.selectedBand(), ElementKind(item->data(Qt::UserRole).toInt()),
                                {0, 0});
        });
    });
    dataTree_ = new DataTree(this);
    dataTree_->setObjectName(QStringLiteral("TV_Dados"));
    dataTree_->setHeaderLabel(tr("Dados"));
    dataTree_->setDragEnabled(true);
    dataTree_->setDragDropMode(QAbstractItemView::DragOnly);
    auto* left = new QSplitter(Qt::Vertical, this);
    auto* toolboxBox = new QWidget(left);
    auto* tl = new QVBoxLayout(toolboxBox);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(new QLabel(tr("Componentes"), toolboxBox));
    tl->addWidget(toolbox_);
    left->addWidget(toolboxBox);
    left->addWidget(dataTree_);
    // The data tree (index 1) gets stretch 2 and the toolbox none, so extra height goes to the
    // tree.
    left->setStretchFactor(1, 2);

    // The canvas is created without a parent, and setWidget gives its ownership to the scroll
    // area.
    canvas_ = new DesignCanvas(model_);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SB_Bandas"));
    scroll->setWidget(canvas_);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setBackgroundRole(QPalette::Dark);

    properties_ = new PropertyEditor(model_, this);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(scroll);
    split->addWidget(properties_);
    split->setStretchFactor(1, 1);
    // Starting widths for the three panes. Stretch 1 on the middle pane makes it take any resizing
    // of the window.
    split->setSizes({190, 740, 270});

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("L_Status"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    layout->addWidget(status_);

    // Failures reported by the canvas and by the property editor both reach the same error box.
    const auto report = [this](const QString& text) { showError(this, text); };
    connect(canvas_, &DesignCanvas::failed, this, report);
    connect(properties_, &PropertyEditor::failed, this, report);
}

void ReportDesigner::refreshDataTree()
{
    // Builds a signature of the tree, one "pipeline:field,field" string per entry (Orders with Id
    // and Total gives "Orders:Id,Total"). The tree is rebuilt only when the signature differs from
    // the one stored in the "shown" property, so an unrelated layout change keeps the tree's
    // expansion and scroll position.
    QStringList now;
    const auto tree = model_.dataTree();
    for (const auto& e : tree)
        now << e.pipeline + QLatin1Char(':') + e.fields.join(QLatin1Char(','));
    if (dataTree_->property("shown").toStringList() == now)
        return;
    dataTree_->setProperty("shown", now);
    dataTree_->clear();
    for (const auto& e : tree) {
        auto* top = new QTreeWidgetItem(dataTree_, {e.pipeline});
        // Pipeline items are enabled but cannot be selected. Only their fields can be selected and
        // dragged.
        top->setFlags(Qt::ItemIsEnabled);
        for (const QString& f : e.fields)
            new QTreeWidgetItem(top, {f});
        top->setExpanded(true);
    }
}

void ReportDesigner::refreshState()
{
    const bool sel = !model_.selection().isEmpty();
    const bool band = model_.selectedBand() != 0;
    action(QStringLiteral("A_Desfazer"))->setEnabled(model_.undoStack()->canUndo());
    action(QStringLiteral("A_Refazer"))->setEnabled(model_.undoStack()->canRedo());
    for (const char* n : {"A_Recortar", "A_Copiar", "A_Excluir"})
        action(QLatin1String(n))->setEnabled(sel);
    action(QStringLiteral("A_Colar"))->setEnabled(model_.canPaste());
    action(QStringLiteral("A_ExcluirBanda"))->setEnabled(band);
    // Salvar needs a store, and the store name is checked when saving.
    action(QStringLiteral("A_Salvar"))->setEnabled(model_.store() != nullptr);
    // The file actions are hidden, not just disabled, unless saving to files is allowed.
    action(QStringLiteral("A_SalvarArquivo"))->setVisible(allowSaveToFile_);
    action(QStringLiteral("A_AbrirArquivo"))->setVisible(allowSaveToFile_);
    const auto& l = model_.layout();
    // Each single band can be inserted only while the layout lacks it.
    action(QStringLiteral("A_Titulo"))->setEnabled(!l.title);
    action(QStringLiteral("A_CabecalhoPagina"))->setEnabled(!l.pageHeader);
    action(QStringLiteral("A_Sumario"))->setEnabled(!l.summary);
    action(QStringLiteral("A_RodapePagina"))->setEnabled(!l.pageFooter);
    QString text = model_.storeName().isEmpty() ? tr("(sem nome)") : model_.storeName();
    if (model_.isModified())
        text += QStringLiteral("  —  ") + tr("Modificado");
    // With one element selected, its size and position are added in millimetres. For example, a
    // rect of 2550 by 500 at (1000, 200) reads "25.50 × 5.00 mm em (10.00, 2.00) mm".
    if (model_.selection().size() == 1)
        if (const Element* e = model_.layout().findElement(model_.selection().constFirst()))
            text += QStringLiteral("  —  %1: %2 × %3 mm em (%4, %5) mm")
                        .arg(e->name)
                        .arg(e->rect.width / 100.0, 0, 'f', 2)
                        .arg(e->rect.height / 100.0, 0, 'f', 2)
                        .arg(e->rect.x / 100.0, 0, 'f', 2)
                        .arg(e->rect.y / 100.0, 0, 'f', 2);
    status_->setText(text);
}

void ReportDesigner::setAllowSaveToFile(bool allow)
{
    allowSaveToFile_ = allow;
    // Refreshes at once so the file actions show or hide without waiting for a model signal.
    refreshState();
}

void ReportDesigner::centreOnScreen()
{
    // Uses the parent's screen, then the dialog's own, then the primary screen. With no screen at
    // all, the position is left unchanged.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
}

int ReportDesigner::showMaximizedModal()
{
    centreOnScreen();
    // Centring first gives the normal geometry that the window returns to when it is no longer
    // maximised.
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void ReportDesigner::reject()
{
    // The close handler may change the action through its reference. With no handler, or with the
    // action left at Hide, the dialog closes as usual.
    CloseAction action = CloseAction::Hide;
    if (closeHandler_) {
        try {
            closeHandler_(*this, action);
        } catch (const std::exception& e) {
            // A failed save keeps the designer open with the changes.
            showError(this, QString::fromUtf8(e.what()));
            // None skips QDialog::reject, so the dialog stays open.
            action = CloseAction::None;
        }
    }
    if (action == CloseAction::Hide)
        QDialog::reject();
}

void ReportDesigner::saveLayout()
{
    // saveToStore throws when there is no store or name, or when the layout is not valid. The
    // action's guarded wrapper shows that error.
    model_.saveToStore();
    refreshState();
}

void ReportDesigner::saveLayoutToFile()
{
    if (!allowSaveToFile_)
        return;
    const QString path = askSaveFile(this, tr("Salvar em arquivo"), kLayoutFilter);
    if (path.isEmpty())
        return;
    // A path without a suffix gets ".vrl", so "relatorio" becomes "relatorio.vrl", while "a.txt"
    // is kept as given.
    model_.saveToFile(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".vrl") : path);
    refreshState();
}

void ReportDesigner::openLayoutFile()
{
    if (!allowSaveToFile_)
        return;
    const QString path = askOpenFile(this, tr("Abrir arquivo"), kLayoutFilter);
    // openFile replaces the layout as a single undoable change.
    if (!path.isEmpty())
        model_.openFile(path);
}

void ReportDesigner::preview()
{
    PreviewWindow window(this, askSaveFile, showError);
    // When the model has no pipelines, the run uses an empty set that lives until the end of this
    // call.
    PipelineSet none;
    PipelineSet& pipelines = model_.pipelines() ? *model_.pipelines() : none;
    ReportRun run(model_.layout(), pipelines, {}, &window);
    // The viewer is given the run before the window is shown and before the run starts.
    window.viewer->setReport(&run);
    window.show();
    try {
        run.run();
    } catch (const std::exception&) {
        // The viewer shows the failure on its status line; the window stays for reading it.
    }
    // The document is kept in previewDoc_ after run goes out of scope.
    previewDoc_ = run.document();
    runPreview(window);
    // run is destroyed before window, since locals are destroyed in reverse order, so the viewer
    // drops its pointer to the run first.
    window.viewer->setReport(nullptr);
}

} // namespace velta::report
