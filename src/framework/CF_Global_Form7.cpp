/*
 * Builds the base screen: a fixed-size dialog with a 37-pixel coloured toolbar panel above a
 * client area, centred on the primary screen the first time it is shown. Descendants add buttons
 * and dividers through addToolButton and addToolSeparator, which insert them before the toolbar's
 * trailing stretch so they pack left to right in order of addition. An application-wide event
 * filter passes each key press aimed at a control of this window, once, to FormKeyPress. That
 * method turns Enter into focus movement or into a grid column move. Closing runs the replaceable
 * OnClose handler to choose between hide, free, minimise and staying open, and the dialog subclass
 * maps its two buttons and any other way of closing to the results 1 and 2.
 */
#include "framework/CF_Global_Form7.h"

#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "framework/DialogService.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace velta {

namespace {
// Dynamic property names stored on the views; the markers and their queries must use the same
// strings.
const char* const kPlainGrid = "veltaPlainGrid";
const char* const kEnterNextCell = "veltaEnterNextCell";

// A fixed-height frame filled with a solid colour through its palette; without autoFillBackground
// the Window colour would not be painted.
QFrame* strip(QWidget* parent, const QString& name, const QColor& color, int height)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFixedHeight(height);
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, color);
    f->setPalette(pal);
    return f;
}
} // namespace

void markPlainGrid(QAbstractItemView* view, bool plain)
{
    view->setProperty(kPlainGrid, plain);
}

// True only for an item view carrying the property, so a non-view widget with the property set
// never counts.
bool isPlainGrid(const QObject* object)
{
    return object && object->property(kPlainGrid).toBool()
           && qobject_cast<const QAbstractItemView*>(object);
}

void markEnterMovesToNextCell(QAbstractItemView* view, bool on)
{
    view->setProperty(kEnterNextCell, on);
}

bool entersMoveToNextCell(const QObject* object)
{
    return object && object->property(kEnterNextCell).toBool()
           && qobject_cast<const QAbstractItemView*>(object);
}

TCF_Global_Form7::TCF_Global_Form7(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CF_Global_Form7"));
    setWindowTitle(tr("<Inserir um Título>"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Panel_ToolBar: 37 px in the toolbar colour holding the top strip, the white toolbar
    // and the bevel line at its foot.
    Panel_ToolBar = strip(this, QStringLiteral("Panel_ToolBar"), toolBarColor(), 37);
    // Stacks the 2-px top strip, the 30-px toolbar, a stretch and the 3-px bevel: 35 fixed pixels,
    // so the stretch takes the remaining 2 px of the 37-px panel.
    auto* panelLayout = new QVBoxLayout(Panel_ToolBar);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    Panel_TopToolBar = strip(Panel_ToolBar, QStringLiteral("Panel_TopToolBar"), toolBarColor(), 2);
    ToolBar1 = strip(Panel_ToolBar, QStringLiteral("ToolBar1"), Qt::white, 30);
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFixedHeight(3);
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    panelLayout->addWidget(Panel_TopToolBar);
    panelLayout->addWidget(ToolBar1);
    panelLayout->addStretch(1);
    panelLayout->addWidget(Bevel_Panel);

    // The row starts with only a stretch, and every later item goes in at count() - 1, in front of
    // it, which keeps the items packed to the left.
    toolLayout_ = new QHBoxLayout(ToolBar1);
    toolLayout_->setContentsMargins(0, 2, 0, 2);
    toolLayout_->setSpacing(0);
    toolLayout_->addStretch(1);
    // These two dividers are the first items, so every button a descendant adds follows them; the
    // first one is narrowed from the usual 8 px to 4.
    Template_Separator1 = addToolSeparator(QStringLiteral("Template_Separator1"));
    Template_Separator1->setFixedWidth(4);
    Panel_Separator_1 = strip(ToolBar1, QStringLiteral("Panel_Separator_1"), Qt::white, 26);
    Panel_Separator_1->setFixedWidth(1);
    toolLayout_->insertWidget(toolLayout_->count() - 1, Panel_Separator_1);

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    outer->addWidget(Panel_ToolBar);
    outer->addWidget(client_, 1);

    // The default fixed size, which stays in effect until a descendant calls setClientSize.
    setClientSize(486, 256);
    // Installed on the whole application so that key presses sent to any child reach eventFilter
    // before the child does; the destructor removes it.
    qApp->installEventFilter(this);
}

TCF_Global_Form7::~TCF_Global_Form7()
{
    qApp->removeEventFilter(this);
}

void TCF_Global_Form7::setClientSize(int width, int height)
{
    // The size covers the whole dialog, toolbar included, and setFixedSize also prevents resizing.
    setFixedSize(width, height);
}

CommandButton* TCF_Global_Form7::addToolButton(const QString& name, const QString& caption,
                                               const QString& hint)
{
    auto* b = new CommandButton(name, caption, hint, ToolBar1);
    toolLayout_->insertWidget(toolLayout_->count() - 1, b);
    return b;
}

QFrame* TCF_Global_Form7::addToolSeparator(const QString& name)
{
    // A divider: a thin etched line in an 8-pixel gap, as toolbars draw them.
    auto* sep = new QFrame(ToolBar1);
    sep->setObjectName(name);
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Sunken);
    sep->setFixedSize(8, 22);
    toolLayout_->insertWidget(toolLayout_->count() - 1, sep, 0, Qt::AlignVCenter);
    return sep;
}

void TCF_Global_Form7::FormKeyPress(QObject* Sender, QChar& Key)
{
    Q_UNUSED(Sender);
    if (Key != QChar(13))
        return;
    // Only Enter (character 13) gets this far; any other key returns unchanged and is not
    // consumed.
    QWidget* focused = focusWidget();
    // A grid whose Enter moves on as Tab does (the grid itself or a cell editor in it): the
    // key becomes a Tab for the focused control, which commits an open editor and moves on.
    for (QWidget* p = focused; p && !p->isWindow(); p = p->parentWidget())
        if (entersMoveToNextCell(p)) {
            // The null key makes handlePreviewKey report the press as handled, so the original
            // Enter is swallowed and only the synthesised Tab reaches the focused control.
            Key = QChar(0);
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
            QCoreApplication::sendEvent(focused, &tab);
            return;
        }
    // A cell editor open in a plain grid counts as the grid: Enter closes it by moving on.
    QWidget* cellGrid = nullptr;
    // The search starts at the parent, so this finds a grid around an open cell editor; a focused
    // grid itself is caught by isPlainGrid(focused) just below.
    for (QWidget* p = focused ? focused->parentWidget() : nullptr; p && !p->isWindow();
         p = p->parentWidget())
        if (isPlainGrid(p)) {
            cellGrid = p;
            break;
        }
    if (isPlainGrid(focused) || cellGrid) {
        auto* grid = static_cast<QAbstractItemView*>(cellGrid ? cellGrid : focused);
        QAbstractItemModel* model = grid->model();
        if (model && model->columnCount() > 0) {
            const QModelIndex cur = grid->currentIndex();
            const int row = cur.isValid() ? cur.row() : 0;
            const int col = cur.isValid() ? cur.column() : 0;
            // The column wraps while the row stays: with 4 columns and current column 3 the move
            // goes to column 0 of the same row; with no current index it goes to row 0, column 1.
            const int next = (col == model->columnCount() - 1) ? 0 : col + 1;
            // With no rows, model->index would give no valid cell, so the current index is left as
            // it is.
            if (model->rowCount() > 0)
                grid->setCurrentIndex(model->index(row, next));
        }
        if (cellGrid) {
            Key = QChar(0); // the editor was committed and closed by the move
            grid->setFocus();
        }
        return; // not consumed: the grid receives Enter too
    }
    // Any other control: Enter is swallowed and the focus moves on as Tab would move it.
    Key = QChar(0);
    focusNextChild();
}

// Return and keypad Enter both become character 13; other keys pass their first text character,
// and keys without text (arrows, function keys) are not previewed. Returns true, eating the event,
// only when FormKeyPress nulled the key.
bool TCF_Global_Form7::handlePreviewKey(QObject* receiver, QKeyEvent* event)
{
    QChar key;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = QChar(13);
    else if (!event->text().isEmpty())
        key = event->text().at(0);
    else
        return false;
    FormKeyPress(receiver, key);
    return key.isNull();
}

bool TCF_Global_Form7::eventFilter(QObject* watched, QEvent* event)
{
    if (keyPreview_ && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Each key press is previewed once, at the control it was sent to (the event is
        // offered again to the parents when the control ignores it).
        QWidget* target = focusWidget() ? focusWidget() : this;
        // Comparing with the focus widget previews the press only where it was first sent, and the
        // window check keeps this screen from previewing key presses meant for other windows,
        // since the filter sees the whole application.
        if (w == target && w->window() == this)
            return handlePreviewKey(watched, static_cast<QKeyEvent*>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent* event)
{
    // Enter never presses a default button and Esc does not close the screen: screens
    // close through their commands or the close box.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Ignoring passes the key on to the parent instead of the dialog's default Enter and Esc
        // handling.
        event->ignore();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TCF_Global_Form7::showEvent(QShowEvent* event)
{
    // Centred only on the first showing, so a screen that is hidden and shown again stays where it
    // was.
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
    if (OnShow) {
        // The call runs on a copy, so OnShow may be reassigned while it runs without destroying
        // the running function.
        const ClickHandler handler = OnShow;
        handler(this);
    }
}

void TCF_Global_Form7::closeEvent(QCloseEvent* event)
{
    CloseAction action = CloseAction::Hide;
    if (OnClose) {
        const CloseHandler handler = OnClose;
        // When guarded reports a failure, the action becomes None and the screen stays open.
        if (!guarded([&] { handler(this, action); }))
            action = CloseAction::None;
    }
    if (action == CloseAction::None) {
        event->ignore();
        return;
    }
    event->accept();
    if (action == CloseAction::Minimize) {
        // Ignoring after the accept leaves the event ignored, so the window does not close; it is
        // only minimised.
        event->ignore();
        showMinimized();
        return;
    }
    // Ends a modal showing with the result set so far (0 when none was set).
    done(result());
    if (action == CloseAction::Free)
        deleteLater();
}

void TCF_Global_Form7::SetFieldUpdateFlags(db::ClientDataSet& DataSet,
                                           const QStringList& FieldNames, db::ProviderFlags Flags)
{
    for (const QString& name : FieldNames) {
        db::Field& f = DataSet.FieldByName(name);
        f.setProviderFlags(Flags);
        f.setRequired(false);
    }
}

void TCF_Global_Form7::SetKeyFields(db::ClientDataSet& DataSet, const QStringList& KeyFieldNames)
{
    // Every field is touched. A listed field gets exactly the three flags and loses any others,
    // and an unlisted field keeps its flags minus InWhere: a field with InUpdate and InWhere that
    // is not listed ends with InUpdate only.
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        db::Field& f = DataSet.FieldAt(i);
        if (KeyFieldNames.contains(f.FieldName(), Qt::CaseSensitive))
            f.setProviderFlags(db::ProviderFlag::InUpdate | db::ProviderFlag::InWhere
                               | db::ProviderFlag::InKey);
        else
            f.setProviderFlags(f.ProviderFlags() & ~db::ProviderFlags(db::ProviderFlag::InWhere));
    }
}

bool TCF_Global_Form7::Close()
{
    return close();
}

// ---- dialog form ---------------------------------------------------------------------------

TCF_Dialog_Form7::TCF_Dialog_Form7(QWidget* parent) : TCF_Global_Form7(parent)
{
    setObjectName(QStringLiteral("CF_Dialog_Form7"));
    setWindowTitle(tr("CF_Dialog_Form7"));
    B_OK = addToolButton(QStringLiteral("B_OK"), tr("&OK"), tr("Confirma a operação"));
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), tr("&Cancela"), tr("Cancelar a operação"));
    B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };
}

void TCF_Dialog_Form7::B_OKClick(QObject*)
{
    // The result is set before Close, so done(result()) in closeEvent ends a modal showing with 1.
    setResult(ResultOK);
    Close();
}

void TCF_Dialog_Form7::B_CancelaClick(QObject*)
{
    setResult(ResultCancel);
    Close();
}

void TCF_Dialog_Form7::showEvent(QShowEvent* event)
{
    // Reset on every showing, so an earlier OK does not carry over and closing through the close
    // box yields 2.
    setResult(ResultCancel);
    TCF_Global_Form7::showEvent(event);
}

void TCF_Dialog_Form7::reject()
{
    // Goes through Close, so OnClose still runs and can keep the dialog open.
    setResult(ResultCancel);
    Close();
}

} // namespace velta
