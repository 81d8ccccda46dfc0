/*
 * A report preview dialog: a toolbar (exit and print buttons, a paging group with a page box, a
 * zoom list) above a report::PageViewer and a one-line status bar. Execute attaches the report,
 * shows the dialog maximised and modal, and detaches the report afterwards. The report is not
 * rendered until NumEdit1Enter runs it, which happens once per showing; any run still going is
 * cancelled whenever the dialog closes. An event filter on the page box turns its keys into
 * scrolling and paging of the viewer. The viewer's page and status signals keep the page box and
 * the status label current.
 */
#include "framework/print/CF_Preview7.h"

#include "framework/DialogService.h"
#include "framework/ModalRunner.h"
#include "framework/NumEdit.h"
#include "report/Renderer.h"
#include "report/viewer/PageViewer.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace velta {

// Cleared by the destructor when it points at the dialog being destroyed; nothing in this file
// sets it.
TCF_Preview7* CF_Preview7 = nullptr;

namespace {

// The arrows of the page buttons, drawn in code: `bar` puts a stop line before (first) or
// after (last) the triangle.
QIcon arrowGlyph(bool left, bool bar)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    // A left arrow has its tip at x 4.5 and its base at 11.5, and a right arrow is mirrored. The
    // stop bar sits at x 2–4 before a left arrow and at 12–14 after a right one.
    const double tip = left ? 4.5 : 11.5, base = left ? 11.5 : 4.5;
    p.drawPolygon(QPolygonF{{base, 3}, {tip, 8}, {base, 13}});
    if (bar)
        p.drawRect(left ? QRectF(2, 3, 2, 10) : QRectF(12, 3, 2, 10));
    return QIcon(pm);
}

QToolButton* speedButton(QWidget* parent, const QString& name, const QString& hint, bool left,
                         bool bar)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // the page box keeps the focus
    b->setToolTip(hint);
    b->setIcon(arrowGlyph(left, bar));
    b->setFixedSize(23, 22);
    return b;
}

// A captioned group of the toolbar: the label on top, the controls in a row beneath.
QFrame* group(QWidget* parent, const QString& name, QLabel*& label, const QString& labelName,
              const QString& caption, QHBoxLayout*& row)
{
    // The caption label and the empty row are handed back through the reference parameters so the
    // caller can fill the row.
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(6, 2, 6, 2);
    v->setSpacing(2);
    label = new QLabel(caption, panel);
    label->setObjectName(labelName);
    label->setAlignment(Qt::AlignHCenter);
    v->addWidget(label);
    row = new QHBoxLayout;
    row->setSpacing(1);
    v->addLayout(row);
    return panel;
}

const QStringList& zoomItems()
{
    // The order matters: AdrockComboBox1Change treats the first three entries as fixed modes and
    // maps entry i (from 3 on) to percents[i - 3], so the two lists must stay in step.
    static const QStringList items{
        QObject::tr("Largura da Página"), QObject::tr("Página Inteira"),
        QObject::tr("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
        QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
        QStringLiteral("150%")};
    return items;
}

} // namespace

TCF_Preview7::TCF_Preview7(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CF_Preview7"));
    setWindowTitle(tr("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(696, 559);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The toolbar comes first, because the tab order set at the end of the constructor needs
    // NumEdit1 and AdrockComboBox1.
    buildToolBar();
    outer->addWidget(ToolBar1);
    auto* edge = new QFrame(this); // the toolbar's bottom edge line
    edge->setFrameShape(QFrame::HLine);
    edge->setFrameShadow(QFrame::Sunken);
    edge->setFixedHeight(2);
    outer->addWidget(edge);

    ppViewer1 = new report::PageViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setPageColor(palette().color(QPalette::Base));
    // Page width is set again after the percentage, so the viewer ends on page width. That matches
    // the combo's first entry, chosen in FormShow.
    ppViewer1->setZoomSetting(report::PageViewer::ZoomSetting::PageWidth);
    ppViewer1->setZoomPercentage(100);
    ppViewer1->setZoomSetting(report::PageViewer::ZoomSetting::PageWidth);
    // Printing asks PrintReportDialog for the printer setup, passing the viewer's page count; its
    // answer goes back to the viewer.
    ppViewer1->printSetup = [this](QPrinter& printer) {
        return PrintReportDialog(printer, ppViewer1->pageCount());
    };
    // Export shows a progress window sized to the document's page count. A cancel
    // (ExportCancelled) returns false, and any other exception leaves the lambda.
    ppViewer1->exportOutput = [](const report::Document& doc, const QString& path,
                                 report::ExportFormat format) {
        const auto progress = ShowProgress(QStringLiteral("Gerando %1...").arg(QFileInfo(path).fileName()),
                                           QStringLiteral("Imprimir em arquivo"), doc.pageCount(),
                                           QStringLiteral("Cancelar"));
        report::ExportOptions options;
        // Captures progress by reference; it is used only inside exportDocument, while progress is
        // still alive.
        options.progress = [&](int done, int total) {
            return progress->step(done, QStringLiteral("Página %1 de %2").arg(done).arg(total));
        };
        try {
            report::exportDocument(doc, path, format, options);
        } catch (const report::ExportCancelled&) {
            return false;
        }
        return true;
    };
    outer->addWidget(ppViewer1, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    auto* statusRow = new QHBoxLayout(Panel1);
    statusRow->setContentsMargins(4, 0, 4, 0);
    L_Status = new QLabel(tr("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    QFont bold = L_Status->font();
    bold.setBold(true);
    L_Status->setFont(bold);
    QPalette black = L_Status->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    L_Status->setPalette(black);
    statusRow->addWidget(L_Status, 1);
    outer->addWidget(Panel1);

    // The viewer's signals reach the handlers with the viewer as sender.
    connect(ppViewer1, &report::PageViewer::pageChanged, this,
            [this] { ppViewer1PageChange(ppViewer1); });
    connect(ppViewer1, &report::PageViewer::statusChanged, this,
            [this] { ppViewer1StatusChange(ppViewer1); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Imprime1 = addMenuItem(PopupMenu1, QStringLiteral("Imprime1"), tr("Imprime"),
                           QKeySequence(Qt::CTRL | Qt::Key_P), nullptr, this);
    N1 = addMenuSeparator(PopupMenu1, QStringLiteral("N1"));
    Irparapgina1 = addMenuItem(PopupMenu1, QStringLiteral("Irparapgina1"),
                               tr("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G),
                               nullptr, this);
    Zoom1 = addMenuItem(PopupMenu1, QStringLiteral("Zoom1"), tr("Zoom"),
                        QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr, this);
    N3 = addMenuSeparator(PopupMenu1, QStringLiteral("N3"));
    Sair1 = addMenuItem(PopupMenu1, QStringLiteral("Sair1"), tr("Sair"),
                        QKeySequence(Qt::Key_Escape), nullptr, this);
    // The print and exit menu items go through the toolbar buttons' Click, so menu and toolbar
    // share one path.
    Imprime1->OnClick = [this](QObject* s) { Imprime1Click(s); };
    Irparapgina1->OnClick = [this](QObject* s) { Irparapgina1Click(s); };
    Zoom1->OnClick = [this](QObject* s) { Zoom1Click(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
    // The dialog and the viewer both pop up the same menu, each mapping the click point from its
    // own coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
    ppViewer1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ppViewer1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ppViewer1->mapToGlobal(at)); });

    // The page box is the first control in the tab order.
    setTabOrder(NumEdit1, AdrockComboBox1);
    setTabOrder(AdrockComboBox1, ppViewer1);
}

TCF_Preview7::~TCF_Preview7()
{
    if (CF_Preview7 == this)
        CF_Preview7 = nullptr;
}

void TCF_Preview7::buildToolBar()
{
    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(55);
    ToolBar1->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(ToolBar1);
    row->setContentsMargins(2, 2, 2, 3);
    row->setSpacing(0);

    B_Sair = new CommandButton(QStringLiteral("B_Sair"), tr("&Sair"), tr("Fechar a janela"),
                               ToolBar1);
    B_Imprime = new CommandButton(QStringLiteral("B_Imprime"), tr("&Imprime"),
                                  tr("Imprimir o relatório"), ToolBar1);
    for (CommandButton* b : {B_Sair, B_Imprime}) {
        b->setFixedSize(65, 50);
        b->setIconSize(QSize(24, 24));
        // The glyph is taken at 12×12 and then scaled to 24×24, so it is enlarged pixel art rather
        // than drawn at 24.
        b->setIcon(commandGlyph(b->objectName()).pixmap(12, 12).scaled(24, 24));
        row->addWidget(b);
    }
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };

    ToolButton7 = new QFrame(ToolBar1);
    ToolButton7->setObjectName(QStringLiteral("ToolButton7"));
    ToolButton7->setFrameShape(QFrame::VLine);
    ToolButton7->setFrameShadow(QFrame::Sunken);
    ToolButton7->setFixedSize(8, 44);
    row->addWidget(ToolButton7);

    QHBoxLayout* pages = nullptr;
    Panel2 = group(ToolBar1, QStringLiteral("Panel2"), Label2, QStringLiteral("Label2"),
                   tr("Paginação"), pages);
    SpeedButton3 = speedButton(Panel2, QStringLiteral("SpeedButton3"), tr("Primeira página"),
                               true, true);
    SpeedButton4 = speedButton(Panel2, QStringLiteral("SpeedButton4"), tr("Página anterior"),
                               true, false);
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setToolTip(tr("Ir para a página ..."));
    NumEdit1->setAlignment(Qt::AlignHCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    QFont bold = NumEdit1->font();
    bold.setBold(true);
    NumEdit1->setFont(bold);
    NumEdit1->setFixedSize(56, 22);
    // NumEdit1Exit can throw std::runtime_error for a non-integer value; both handlers run inside
    // guarded, like the key handler.
    NumEdit1->OnEnter = [this](QObject* s) { guarded([&] { NumEdit1Enter(s); }); };
    NumEdit1->OnExit = [this](QObject* s) { guarded([&] { NumEdit1Exit(s); }); };
    // The filter lets eventFilter see the page box's key presses and shortcut overrides before the
    // box does.
    NumEdit1->installEventFilter(this);
    SpeedButton5 = speedButton(Panel2, QStringLiteral("SpeedButton5"), tr("Próxima página"),
                               false, false);
    SpeedButton6 = speedButton(Panel2, QStringLiteral("SpeedButton6"), tr("Última página"),
                               false, true);
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton3), static_cast<QWidget*>(SpeedButton4),
                       static_cast<QWidget*>(NumEdit1), static_cast<QWidget*>(SpeedButton5),
                       static_cast<QWidget*>(SpeedButton6)})
        pages->addWidget(w);
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(SpeedButton3); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(SpeedButton4); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(SpeedButton5); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(SpeedButton6); });
    row->addWidget(Panel2);

    QHBoxLayout* zoom = nullptr;
    Panel3 = group(ToolBar1, QStringLiteral("Panel3"), Label3, QStringLiteral("Label3"),
                   tr("Zoom"), zoom);
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(tr("Zoom"));
    AdrockComboBox1->setEditable(false);
    AdrockComboBox1->addItems(zoomItems());
    AdrockComboBox1->setMaxVisibleItems(zoomItems().size());
    AdrockComboBox1->setFixedHeight(22);
    AdrockComboBox1->setMinimumWidth(140);
    // Only a choice of the user runs the change handler, not a setting made in code.
    connect(AdrockComboBox1, &QComboBox::activated, this,
            [this] { guarded([this] { AdrockComboBox1Change(AdrockComboBox1); }); });
    zoom->addWidget(AdrockComboBox1);
    row->addWidget(Panel3);
    row->addStretch(1);
}

// report_ is set before the modal loop so NumEdit1Enter can run it. Afterwards any run still going
// is cancelled, then the report is detached from the viewer and report_ cleared, so later handlers
// find no report. Returns the modal result.
int TCF_Preview7::Execute(report::ReportRun& Report)
{
    report_ = &Report;
    ppViewer1->setReport(&Report);
    setWindowState(windowState() | Qt::WindowMaximized);
    const int result = ShowModal(*this);
    stopRun();
    ppViewer1->setReport(nullptr);
    report_ = nullptr;
    return result;
}

void TCF_Preview7::showEvent(QShowEvent* event)
{
    // Only a show made by the program recentres the dialog, resets the run flag and focuses the
    // page box; a spontaneous show from the window system skips all three.
    if (!event->spontaneous()) {
        // Centred at its normal size, for when the user restores it from maximised.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // normalGeometry is the frame the window returns to when unmaximised; it is moved to
            // the centre of the primary screen's available area.
            QRect frame = normalGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            setGeometry(frame);
        }
        FormShow(this);
    }
    QDialog::showEvent(event);
    // The page box takes focus only after the base class has shown the dialog.
    if (!event->spontaneous())
        NumEdit1->setFocus(Qt::TabFocusReason);
}

void TCF_Preview7::done(int result)
{
    // However the screen closes (Sair, Esc, the close box), a run still going stops.
    stopRun();
    QDialog::done(result);
}

// Cancels only when a report is attached and still running, and does nothing otherwise; Execute,
// done and B_SairClick may each call it.
void TCF_Preview7::stopRun()
{
    if (report_ && report_->isRunning())
        report_->cancel();
}

// ---- handlers -------------------------------------------------------------------------------------

void TCF_Preview7::FormShow(QObject*)
{
    // Reset on each showing, so the next entry into the page box runs the report again.
    generated_ = false;
    // The viewer already starts at page width: no change handler.
    const QSignalBlocker quiet(AdrockComboBox1);
    AdrockComboBox1->setCurrentIndex(0);
}

void TCF_Preview7::NumEdit1Enter(QObject*)
{
    if (generated_ || !report_)
        return;
    // Set first: the run lets the screen process events while it renders, the page box's
    // focus included.
    generated_ = true;
    // The viewer is told its page set changed once the run returns.
    report_->run();
    ppViewer1->pagesChanged();
}

void TCF_Preview7::NumEdit1Exit(QObject*)
{
    // Value() is a double printed with up to 15 significant digits and then parsed as an int. 3
    // becomes "3" and is accepted, while 2.5 gives "2.5" and throws, as does 1e15 ("1e+15").
    const QString text = QString::number(NumEdit1->Value(), 'g', 15);
    bool ok = false;
    const int page = text.toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            tr("'%1' não é um valor inteiro válido").arg(text).toStdString());
    ppViewer1->gotoPage(page);
}

void TCF_Preview7::NumEdit1KeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift)
{
    report::PageViewer* v = ppViewer1;
    // The lowest vertical scroll position: the vertical range minus the visible height (range
    // 2000, height 600 gives 1400). It is recomputed at each call, so after a page change it uses
    // the new page.
    const auto bottom = [v] { return v->verticalRange() - v->clientHeight(); };
    const int step = v->scrollIncrement();
    // The keypad modifier is ignored: Ctrl+Home from the keypad counts, but Ctrl+Shift+Home does
    // not.
    const bool ctrlOnly = (Shift & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit(Sender);
        break;
    case Qt::Key_PageUp:
        // PageUp at the very top goes to the previous page and shows its bottom; otherwise it
        // scrolls up ten increments.
        if (v->verticalPosition() == 0) {
            v->priorPage();
            v->setVerticalPosition(bottom());
        } else {
            v->setVerticalPosition(v->verticalPosition() - 10 * step);
        }
        break;
    case Qt::Key_PageDown:
        // PageDown turns the page only when the position equals the bottom exactly; otherwise it
        // scrolls down ten increments.
        if (v->verticalPosition() == bottom()) {
            v->nextPage();
            v->setVerticalPosition(0);
        } else {
            v->setVerticalPosition(v->verticalPosition() + 10 * step);
        }
        break;
    case Qt::Key_End:
        if (ctrlOnly)
            v->lastPage();
        else
            v->setVerticalPosition(bottom());
        break;
    case Qt::Key_Home:
        if (ctrlOnly)
            v->firstPage();
        else
            v->setVerticalPosition(0);
        break;
    case Qt::Key_Left:
        v->setHorizontalPosition(v->horizontalPosition() - step);
        break;
    case Qt::Key_Right:
        v->setHorizontalPosition(v->horizontalPosition() + step);
        break;
    case Qt::Key_Up:
        v->setVerticalPosition(v->verticalPosition() - step);
        break;
    case Qt::Key_Down:
        v->setVerticalPosition(v->verticalPosition() + step);
        break;
    default:
        break;
    }
}

bool TCF_Preview7::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == NumEdit1) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            guarded([&] { NumEdit1KeyDown(NumEdit1, key->key(), key->modifiers()); });
            return false; // the key goes on to the page box
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // The page box would keep Ctrl+Z (undo) for itself; the menu's shortcuts win.
            const QKeySequence typed(static_cast<QKeyEvent*>(event)->keyCombination());
            // Only an exact match with a menu item's shortcut is taken from the page box; any
            // other combination reaches it as usual.
            for (QAction* item : PopupMenu1->actions())
                if (!item->shortcut().isEmpty() && item->shortcut() == typed)
                    return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCF_Preview7::ppViewer1PageChange(QObject*)
{
    // Keeps the page box showing the viewer's current page after any navigation.
    NumEdit1->setValue(ppViewer1->currentPage());
}

void TCF_Preview7::ppViewer1StatusChange(QObject*)
{
    L_Status->setText(ppViewer1->statusText());
}

void TCF_Preview7::SpeedButton3Click(QObject*)
{
    ppViewer1->firstPage();
}

void TCF_Preview7::SpeedButton4Click(QObject*)
{
    ppViewer1->priorPage();
}

void TCF_Preview7::SpeedButton5Click(QObject*)
{
    ppViewer1->nextPage();
}

void TCF_Preview7::SpeedButton6Click(QObject*)
{
    ppViewer1->lastPage();
}

void TCF_Preview7::AdrockComboBox1Change(QObject*)
{
    using Zoom = report::PageViewer::ZoomSetting;
    const QString text = AdrockComboBox1->currentText();
    const QStringList& items = zoomItems();
    // "75%" is items[6] and so takes percents[3] = 75. "Tamanho Normal" and "100%" both give 100.
    // A text that matches no entry changes nothing.
    static const int percents[] = {10, 25, 50, 75, 100, 150};
    if (text == items[0])
        ppViewer1->setZoomSetting(Zoom::PageWidth);
    else if (text == items[1])
        ppViewer1->setZoomSetting(Zoom::WholePage);
    else if (text == items[2])
        ppViewer1->setZoomPercentage(100);
    else
        for (int i = 3; i < items.size(); ++i)
            if (text == items[i]) {
                ppViewer1->setZoomPercentage(percents[i - 3]);
                break;
            }
    // Focus goes back to the page box, where the filter's paging keys work.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TCF_Preview7::B_ImprimeClick(QObject*)
{
    ppViewer1->print();
}

void TCF_Preview7::Imprime1Click(QObject*)
{
    // The menu clicks the toolbar button, so printing has the single path B_ImprimeClick.
    B_Imprime->Click();
}

void TCF_Preview7::Irparapgina1Click(QObject*)
{
    NumEdit1->setFocus(Qt::ShortcutFocusReason);
}

void TCF_Preview7::Zoom1Click(QObject*)
{
    AdrockComboBox1->setFocus(Qt::ShortcutFocusReason);
}

void TCF_Preview7::B_SairClick(QObject*)
{
    // The run is cancelled before the close starts; the close also passes through done, which
    // checks again.
    stopRun();
    close();
}

void TCF_Preview7::Sair1Click(QObject*)
{
    B_Sair->Click();
}

} // namespace velta
