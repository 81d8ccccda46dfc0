/*
 * Implements the document-printing screen. Leaving Documento, by focus or by Tab, Return or Enter,
 * loads the template with that code and builds one row per template parameter inside the parameter
 * group box. Each row has a caption, a text, date or list input and, where configured, a lookup.
 * The window grows 25 pixels per row until it nearly fills the screen, and the panel scrolls after
 * that. Lookups take parameter values from the panel through psqParametroParam. The preview and
 * print buttons hand the panel values either to the report runner (template type "R") or to the
 * office document handlers. A template's query data sources are removed when another code is
 * loaded, after a run and on close.
 */
#include "printing/F_ImprimeDocumento.h"

#include "db/DbError.h"
#include "framework/DateEdit.h"
#include "framework/DialogService.h"
#include "lookup/F_PesquisaGlobal7.h"
#include "lookup/EditEvents.h"
#include "lookup/vlPesquisa.h"
#include "report/Devices.h"
#include "session/Global_Library.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"

#include <QDateEdit>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "db/Query.h"

namespace velta {

// Pointer to the open screen; the destructor clears it only while it still points at that screen.
TF_ImprimeDocumento* F_ImprimeDocumento = nullptr;

namespace {

// Property holding the parameter's order on every control of a row; list inputs also use it as
// their IN-clause key.
const char* const kTag = "Tag";
// Property marking a text input whose value panelValues reports as a number.
const char* const kNumeric = "veltaNumeric";

QFont plainFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setBold(false); // explicitly: a control on the group box does not take its bold font
    return f;
}

QFont boldFont()
{
    QFont f = plainFont();
    f.setBold(true);
    return f;
}

QIcon lookupGlyph()
{
    // A 16x16 navy circle with a diagonal handle, used as the icon of every lookup button on the
    // screen.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.drawLine(QPointF(9, 9), QPointF(14, 14));
    return QIcon(pm);
}

} // namespace

TF_ImprimeDocumento::TF_ImprimeDocumento(QWidget* parent) : TCF_Print_Form7(parent)
{
    setObjectName(QStringLiteral("F_ImprimeDocumento"));
    setWindowTitle(tr("Impressão de Documentos"));
    // With no library or no connection, psqDocumento gets no statement.
    db::Connection* conn = Global_Library ? Global_Library->DBXConnection : nullptr;

    // The controls keep their places on the screen: the scrolling area starts under the
    // toolbar, so its contents are placed that much higher.
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // Only a frame around the controls: never a stop of the Tab key nor the first focus.
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBoxContent"));
    content->setAutoFillBackground(false);
    ScrollBox->setWidget(content);
    // Controls use their design coordinates minus the toolbar height: with a 40-pixel toolbar, the
    // caption designed at y 64 lands at 24 inside the scroll area.
    const int top = Panel_ToolBar->height();

    Label1 = new QLabel(tr("Documento"), content);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(plainFont());
    Label1->move(17, 64 - top);
    // The caption is sized in its actual font before the check below. A caption 65 pixels wide
    // ends at 81 and is moved to x 11.
    Label1->adjustSize();
    // Where the font is wider than the one the layout was drawn for, keep the caption clear
    // of the edit.
    if (Label1->geometry().right() >= 76)
        Label1->move(76 - Label1->width(), Label1->y());

    edtDocumento = new QLineEdit(content);
    edtDocumento->setObjectName(QStringLiteral("edtDocumento"));
    edtDocumento->setGeometry(78, 60 - top, 56, 21);

    psqDocumento = new TvlPesquisa(content);
    psqDocumento->setObjectName(QStringLiteral("psqDocumento"));
    psqDocumento->setGeometry(137, 60 - top, 23, 22);
    psqDocumento->setAutoRaise(true);

    lblDocumento = new QLabel(tr("<Nenhum>"), content);
    lblDocumento->setObjectName(QStringLiteral("lblDocumento"));
    lblDocumento->setFont(boldFont());
    lblDocumento->setStyleSheet(QStringLiteral("color: navy;"));
    lblDocumento->move(164, 64 - top);
    lblDocumento->adjustSize(); // the lookup widens it to each description it shows

    gbParametros = new QGroupBox(tr("Parâmetros"), content);
    gbParametros->setObjectName(QStringLiteral("gbParametros"));
    gbParametros->setFont(boldFont());
    // TabFocus lets Tab stop on the box, and the event filter passes the focus on to the next or
    // previous control.
    gbParametros->setFocusPolicy(Qt::TabFocus);
    gbParametros->installEventFilter(this);
    ImageList = lookupGlyph();
    psqDocumento->setIcon(ImageList);

    Reports = new TemplateRow(conn, this);
    Preparation = new QueryPreparation(conn, this, this);

    // The screen's own edit handlers first: the lookup wraps them when it takes the edit.
    EditEvents& events = EditEvents::of(edtDocumento);
    events.OnExit = [this](QObject* s) { edtDocumentoExit(s); };
    events.OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) {
        edtDocumentoKeyDown(s, k, m);
    };
    TCorvanta& o = psqDocumento->CorvantaOptions();
    o.PacketRecords = -1;
    o.SQLConnection = conn;
    o.MsgNotFound = tr("Documento não Encontrado");
    o.Result = 1;
    o.ResultDesc = 2;
    o.Default = 2;
    o.Description = lblDocumento;
    if (conn)
        o.setSQL({sqlOf(Stmt::PrintTemplateLookup, *conn)});
    // setReturn saves the screen's handlers as the previous ones and installs the lookup's, so
    // leaving the edit resolves the description and then runs edtDocumentoExit.
    o.setReturn(edtDocumento);
    // Tab runs the exit handling as it is pressed (so the panel is there for the focus to go
    // to); the loss of focus the same Tab causes right after is not a second exit, which
    // would look the code up again and report an unknown one twice.
    events.OnExit = [this, lookupExit = events.OnExit](QObject* s) {
        if (exitHandledByTab_)
            return;
        if (lookupExit)
            lookupExit(s);
    };

    B_Visualiza->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    // Both buttons share one handler, which tells preview from print by Sender.
    B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    OnClose = [this](QObject* s, CloseAction& a) { FormClose(s, a); };
    // Documento comes first, then the group box; BuildParameterPanel continues the chain from the
    // group box.
    setTabOrder(edtDocumento, gbParametros);

    // 145 pixels is the height ClearParameterPanel returns to with an empty panel.
    setClientSize(481, 145);
    placeGroupBox();
    FormCreate(this);
    // A code typed as soon as the screen opens goes into Documento.
    edtDocumento->setFocus(Qt::OtherFocusReason);
}

TF_ImprimeDocumento::~TF_ImprimeDocumento()
{
    if (F_ImprimeDocumento == this)
        F_ImprimeDocumento = nullptr;
}

void TF_ImprimeDocumento::FormCreate(QObject* Sender)
{
    TCF_Print_Form7::FormCreate(Sender);
    TempDir = QDir::tempPath();
    if (TempDir.isEmpty())
        TempDir = QDir::tempPath();
    // The trailing slash lets file names be appended directly.
    if (!TempDir.endsWith(QLatin1Char('/')))
        TempDir += QLatin1Char('/');
}

double TF_ImprimeDocumento::templateIdOf(const QString& text) const
{
    bool ok = false;
    // Text that is not a number gives 0: " 12 " gives 12 and "abc" gives 0.
    const double id = text.trimmed().toDouble(&ok);
    return ok ? id : 0;
}

void TF_ImprimeDocumento::FormClose(QObject*, CloseAction&)
{
    // The id is truncated to int for the data sources, as in edtDocumentoExit.
    Preparation->RemoveQueryDataSources(int(templateIdOf(edtDocumento->text())));
    if (officeDocumentDispatch().closeSuites)
        officeDocumentDispatch().closeSuites();
}

void TF_ImprimeDocumento::edtDocumentoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers)
{
    // Tab, Return and Enter run the exit at once, so the panel is built before the key moves the
    // focus.
    if (Key != Qt::Key_Tab && Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    // The call goes through the wrapper installed in the constructor, and it runs while the flag
    // is still false.
    if (EditEvents* events = EditEvents::find(edtDocumento); events && events->OnExit)
        events->OnExit(Sender);
    if (Key == Qt::Key_Tab) {
        // The focus leaves while this key is handled; the flag ends with it.
        exitHandledByTab_ = true;
        // A zero-delay timer clears the flag once the focus-out caused by this Tab has been
        // handled.
        QTimer::singleShot(0, this, [this] { exitHandledByTab_ = false; });
    }
}

void TF_ImprimeDocumento::edtDocumentoExit(QObject*)
{
    const QString text = edtDocumento->text();
    // The same code again, whether the edit was left twice or never changed, keeps the panel and
    // the values typed into it.
    if (text == loadedCode_)
        return;
    // The previous template's data sources and open office suites are released before the panel is
    // rebuilt for the new code.
    Preparation->RemoveQueryDataSources(int(templateIdOf(loadedCode_)));
    if (officeDocumentDispatch().closeSuites)
        officeDocumentDispatch().closeSuites();
    loadedCode_ = text;
    ClearParameterPanel();
    // An emptied code leaves an empty panel.
    if (!text.trimmed().isEmpty())
        BuildParameterPanel(templateIdOf(text));
}

void TF_ImprimeDocumento::gbParametrosEnter(QObject*)
{
    // Only when the box itself holds the focus does the next control, its first input, receive it.
    if (gbParametros->hasFocus())
        focusNextChild();
}

bool TF_ImprimeDocumento::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == gbParametros && event->type() == QEvent::FocusIn) {
        // Shift+Tab from the first input passes the group box on the way back to Documento.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason) {
            if (gbParametros->hasFocus())
                focusPreviousChild();
        } else {
            guarded([this] { gbParametrosEnter(gbParametros); });
        }
        // Returning false lets the group box handle the focus-in as well.
        return false;
    }
    return TCF_Print_Form7::eventFilter(watched, event);
}

void TF_ImprimeDocumento::showEvent(QShowEvent* event)
{
    TCF_Print_Form7::showEvent(event);
    // Only on the first show; later shows keep the focus where it was.
    if (!shown_) {
        shown_ = true;
        edtDocumento->setFocus(Qt::OtherFocusReason);
    }
}

// ---- the parameter panel --------------------------------------------------------------------

int TF_ImprimeDocumento::displayHeight() const
{
    // A positive displayHeight_ overrides the screen height; with no screen at all, 768 is
    // assumed.
    if (displayHeight_ > 0)
        return displayHeight_;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
}

void TF_ImprimeDocumento::placeGroupBox()
{
    const int top = Panel_ToolBar->height();
    const QSize area(width(), height() - top);
    ScrollBox->setGeometry(0, top, area.width(), area.height());
    ScrollBox->raise();
    // The contents as tall as the screen with the whole panel would be, as wide as the area
    // beside the vertical scroll bar when it shows.
    const int contentHeight = contentHeight_ - top;
    // The scroll bar is needed only when the content is taller than the area below the toolbar;
    // then the content loses the scroll bar's width so that nothing is covered.
    const bool scrolls = contentHeight > area.height();
    const int contentWidth
        = area.width() - (scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox) : 0);
    ScrollBox->widget()->resize(contentWidth, contentHeight);
    // The group box stays at the bottom of the content, so it grows downward while the controls
    // above keep their places. With a 40-pixel toolbar, contentHeight_ 170 and groupHeight_ 50,
    // the content is 130 tall and the box runs from y 80 to 130.
    gbParametros->setGeometry(0, contentHeight - groupHeight_, contentWidth, groupHeight_);
}

void TF_ImprimeDocumento::resizeEvent(QResizeEvent* event)
{
    TCF_Print_Form7::resizeEvent(event);
    placeGroupBox();
}

void TF_ImprimeDocumento::growBy(int pixels)
{
    groupHeight_ += pixels;
    contentHeight_ += pixels;
    // The window grows only while its new height stays 70 pixels short of the display; with 768
    // pixels it stops at 698, and after that placeGroupBox turns on the scroll bar.
    if (height() + pixels <= displayHeight() - 70)
        setClientSize(width(), height() + pixels);
    placeGroupBox();
}

void TF_ImprimeDocumento::ClearParameterPanel()
{
    // Only widgets are deleted; any other child objects of the box stay.
    for (QObject* child : gbParametros->children())
        if (child->isWidgetType())
            delete child;
    // These are the sizes of an empty panel: a 25-pixel box in a 145-pixel window.
    groupHeight_ = 25;
    contentHeight_ = 145;
    setClientSize(width(), 145);
    placeGroupBox();
}

void TF_ImprimeDocumento::BuildParameterPanel(double TemplateId)
{
    const std::vector<ParameterRow> rows = readParameterRows(Preparation->connection(), TemplateId);
    // rowTop advances before each row, so the first row sits 25 pixels down, below the box title.
    int rowTop = 0;
    // Tab goes from the group box through the inputs in panel order.
    QWidget* previous = gbParametros;
    for (const ParameterRow& r : rows) {
        growBy(25);
        rowTop += 25;
        int x = 2;
        auto* label = new QLabel(r.label, gbParametros);
        label->setObjectName(QStringLiteral("lbl") + r.name);
        label->setFont(plainFont());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A 100-pixel right-aligned caption at x 2 ends just before the input column at 104; the
        // +3 aligns its text with the 21-pixel input.
        label->setGeometry(x, rowTop + 3, 100, 16);
        label->setProperty(kTag, r.order);
        label->show();

        x = 104;
        PanelValue::Kind kind;
        // A row without an input kind has only its caption and may still carry a lookup.
        const bool hasInput = panelKindOf(r.tipo, &kind);
        QLineEdit* textEdit = nullptr;
        if (hasInput) {
            QWidget* input = nullptr;
            switch (kind) {
            case PanelValue::Kind::Text:
                textEdit = new QLineEdit(r.defaultValue, gbParametros);
                // A number typed the local way: read when the template runs.
                textEdit->setProperty(kNumeric, isNumericTipo(r.tipo));
                input = textEdit;
                input->setGeometry(x, rowTop, r.width, 21);
                break;
            case PanelValue::Kind::Date: {
                input = new DateEdit(defaultDateOf(r.defaultValue), gbParametros);
                input->setGeometry(x, rowTop, r.width, 21);
                break;
            }
            case PanelValue::Kind::List: {
                auto* list = new QPlainTextEdit(gbParametros);
                list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                list->setToolTip(tr("Pressione Ctrl+ENTER para adicionar itens"));
                list->setGeometry(x, rowTop, r.width, 50);
                EditEvents::of(list).OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) {
                    memParametroKeyDown(s, k, m);
                };
                input = list;
                break;
            }
            }
            input->setObjectName(r.name);
            input->setFont(plainFont());
            input->setProperty(kTag, r.order);
            input->show();
            setTabOrder(previous, input);
            previous = input;
            x += r.width;
            // A list is 50 pixels tall, so its row takes an extra 25 pixels of rowTop and grows
            // the panel by 28 more. The button placed afterwards sits beside the list's lower
            // half.
            if (kind == PanelValue::Kind::List) {
                rowTop += 25;
                growBy(28);
            }
        }
        if (!r.hasLookup)
            continue;
        x += 2;
        // A list row gets a plain button that calls psqListaClick, which appends picked values to
        // the list; other rows get a full lookup.
        if (hasInput && kind == PanelValue::Kind::List) {
            auto* button = new QToolButton(gbParametros);
            // The "psq" prefix is relied on: psqListaClick strips three characters to find the
            // list, and memParametroKeyDown adds the prefix to find the button.
            button->setObjectName(QStringLiteral("psq") + r.name);
            button->setIcon(ImageList);
            button->setAutoRaise(true);
            button->move(x, rowTop);
            button->setProperty(kTag, r.order);
            connect(button, &QToolButton::clicked, this, [this, button] { psqListaClick(button); });
            button->show();
            setTabOrder(previous, button);
            previous = button;
            continue;
        }
        auto* lookup = new TvlPesquisa(gbParametros);
        lookup->setObjectName(QStringLiteral("psq") + r.name);
        lookup->setIcon(ImageList);
        lookup->move(x, rowTop);
        lookup->setProperty(kTag, r.order);
        auto* desc = new QLabel(gbParametros);
        desc->setObjectName(QStringLiteral("lblPsq") + r.name);
        desc->setFont(boldFont());
        desc->setStyleSheet(QStringLiteral("color: #000080;"));
        desc->move(x + 25, rowTop + 3);
        desc->setProperty(kTag, r.order);
        TCorvanta& o = lookup->CorvantaOptions();
        o.MsgNotFound = tr("Registro não encontrado!");
        o.Default = 2;
        o.Result = 1;
        o.ResultDesc = 2;
        o.SQLConnection = &Preparation->connection();
        // Only a text input can be the lookup's Return; a lookup on a date row or on an input-less
        // row has no edit to fill.
        if (textEdit)
            o.setReturn(textEdit);
        o.Description = desc;
        db::Query q(Preparation->connection(),
                    sqlOf(Stmt::PrintParameterQuery, Preparation->connection()));
        // The lookup's own statement is read by the row's query id; if no row comes back, the
        // lookup has no SQL.
        q.bind(QStringLiteral("ID_MODELO_DOCUMENTO_QUERY"), r.lookupQueryId);
        q.Open();
        // setSQL parses the :NAME markers, which psqParametroParam then fills from the panel.
        if (q.next())
            o.setSQL(q.value(QStringLiteral("COMANDO_SQL")).toString().split(QLatin1Char('\n')));
        lookup->OnParam = [this](QObject* s) { psqParametroParam(s); };
        lookup->show();
        desc->show();
    }
}

bool TF_ImprimeDocumento::SqlUsesParameter(const QString& Sql, const QString& Name)
{
    // A case-ignoring substring test, so ":DATA" also counts as present in a statement holding
    // ":DATA_FIM".
    return Sql.toUpper().contains(QLatin1Char(':') + Name.toUpper());
}

void TF_ImprimeDocumento::psqParametroParam(QObject* Sender)
{
    auto* lookup = qobject_cast<TvlPesquisa*>(Sender);
    if (!lookup)
        return;
    TCorvanta& o = lookup->CorvantaOptions();
    const QString sql = o.SQL().join(QLatin1Char('\n'));
    // Each panel input is offered to the lookup under its object name, which is the parameter's
    // name.
    for (QObject* child : gbParametros->children()) {
        const QString name = child->objectName().toUpper();
        if (auto* date = qobject_cast<QDateEdit*>(child)) {
            // Every entry of that name is set, since a name used twice has two entries; dates are
            // passed at midnight.
            if (SqlUsesParameter(sql, name))
                for (db::Param& p : o.Params())
                    if (p.Name().toUpper() == name)
                        p.setAsDateTime(QDateTime(date->date(), QTime(0, 0)));
        } else if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            if (SqlUsesParameter(sql, name))
                for (db::Param& p : o.Params())
                    if (p.Name().toUpper() == name)
                        p.setAsString(edit->text());
        } else if (auto* list = qobject_cast<QPlainTextEdit*>(child)) {
            // List inputs are not matched against the statement. Their IN-clause values, keyed by
            // the row's order, are cleared and then written again one per line.
            const qint32 key = child->property(kTag).toInt();
            ClearInClause(Preparation->connection(), key);
            const QString text = list->toPlainText();
            if (!text.isEmpty())
                for (const QString& line : text.split(QLatin1Char('\n')))
                    AddInClauseValue(Preparation->connection(), key, line);
        }
    }
}

void TF_ImprimeDocumento::memParametroKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers)
{
    // F3 in a list acts as a click on the list's own button.
    if (Key != Qt::Key_F3)
        return;
    auto* list = qobject_cast<QWidget*>(Sender);
    if (!list)
        return;
    if (auto* button = gbParametros->findChild<QToolButton*>(QStringLiteral("psq") + list->objectName(),
                                                             Qt::FindDirectChildrenOnly))
        button->click();
}

void TF_ImprimeDocumento::psqListaClick(QObject* Sender)
{
    // Drops the "psq" prefix to get the list's name.
    const QString name = Sender->objectName().mid(3);
    auto* list = gbParametros->findChild<QPlainTextEdit*>(name, Qt::FindDirectChildrenOnly);
    const QString sql = Preparation->BuildListLookupSql(
        name, qint32(templateIdOf(edtDocumento->text())), panelValues());
    // The list search dialog is created once, without a parent, and reused by every list.
    if (!F_PesquisaGlobal7)
        F_PesquisaGlobal7 = new TF_PesquisaGlobal7(nullptr);
    F_PesquisaGlobal7->setCaller(this);
    const QVariant value
        = F_PesquisaGlobal7->Open(sql, 1, 2, OperatorIndex(TOperador::Contendo), true);
    if (list) {
        // A cancelled search appends nothing, but the focus still returns to the list.
        if (value.isValid() && !value.isNull())
            list->appendPlainText(value.toString());
        list->setFocus();
    }
}

PanelValues TF_ImprimeDocumento::panelValues() const
{
    // One value per input, in the order the inputs were created; captions, buttons and description
    // labels are skipped.
    PanelValues panel;
    for (QObject* child : gbParametros->children()) {
        if (auto* date = qobject_cast<QDateEdit*>(child)) {
            PanelValue v = PanelValue::dateInput(child->objectName(), date->date());
            // A date keeps its displayed text as well as the date itself.
            v.text = date->text();
            panel.push_back(v);
        } else if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            panel.push_back(edit->property(kNumeric).toBool()
                                ? PanelValue::numberInput(child->objectName(), edit->text())
                                : PanelValue::textInput(child->objectName(), edit->text()));
        } else if (auto* list = qobject_cast<QPlainTextEdit*>(child)) {
            const QString text = list->toPlainText();
            // One item per line; an empty list gives no items rather than one empty item.
            panel.push_back(PanelValue::listInput(
                child->objectName(), text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')),
                child->property(kTag).toInt()));
        }
    }
    return panel;
}

// ---- running a template ---------------------------------------------------------------------

ReportOutput TF_ImprimeDocumento::reportOutput()
{
    ReportOutput out;
    out.preview = [this](TemplateReport& report) { Preview(report.run()); };
    out.print = [this](TemplateReport& report) {
        // A cancelled print dialog prints nothing.
        if (!PrintDialog1->Execute())
            return;
        const auto doc = report.Generate();
        report::printDocument(*doc, PrintDialog1->Printer());
    };
    return out;
}

void TF_ImprimeDocumento::CreateReport()
{
    // The runner is made on first use and kept for later runs.
    if (!runner_)
        runner_ = std::make_unique<ReportRunner>(*Preparation, *Reports);
    runner_->CreateReport();
}

void TF_ImprimeDocumento::PreviewReport(double TemplateId)
{
    if (!runner_)
        runner_ = std::make_unique<ReportRunner>(*Preparation, *Reports);
    runner_->PreviewReport(TemplateId, panelValues(), reportOutput());
}

void TF_ImprimeDocumento::PrintReport(double TemplateId)
{
    if (!runner_)
        runner_ = std::make_unique<ReportRunner>(*Preparation, *Reports);
    runner_->PrintReport(TemplateId, panelValues(), reportOutput());
}

void TF_ImprimeDocumento::B_VisualizaClick(QObject* Sender)
{
    if (edtDocumento->text().trimmed().isEmpty()) {
        ShowMessage(tr("Informe um modelo antes !!!"), tr(".:: Advertência ::."),
                    QMessageBox::Warning);
        return;
    }
    const double id = templateIdOf(edtDocumento->text());
    bool found = false;
    try {
        // An exception while opening counts as a template that was not found.
        found = Reports->Open(id);
    } catch (const std::exception&) {
        found = false;
    }
    if (!found) {
        ShowMessage(tr("Problemas ao buscar o modelo. Verifique o cadastro de modelos!"),
                    tr(".:: Advertência ::."), QMessageBox::Critical);
        return;
    }
    const QString tipo = Reports->Tipo();
    const bool preview = Sender == B_Visualiza;
    // Type "R" runs as a report; any other type goes to the office handlers, with preview or print
    // chosen by the button pressed.
    if (tipo == QLatin1String("R")) {
        if (preview)
            PreviewReport(id);
        else
            PrintReport(id);
    } else {
        const OfficeDocumentDispatch& office = officeDocumentDispatch();
        const auto& handler = preview ? office.show : office.print;
        // Without a handler for this action, the run ends with a RunError naming the template.
        if (!handler)
            throw RunError(tr("O modelo %1 não é um modelo de relatório.").arg(Reports->Descricao()));
        const PanelValues panel = panelValues();
        OfficeRun run{*Preparation, *Reports, panel, TempDir, PrintDialog1};
        // More than a few copies: a progress window, whose button stops the run.
        std::unique_ptr<ProgressWindow> progress;
        run.progress = [&](int done, int total) {
            // Up to kFewCopies copies run without a window. Beyond that, the window appears at the
            // first step and is dropped when the run stops or reaches the total, and its answer
            // tells the run whether to continue.
            if (total <= kFewCopies)
                return true;
            const QString label = tr("Gerando documentos: %1 de %2").arg(done).arg(total);
            if (!progress)
                progress = ShowProgress(label, tr(".:: Aguarde ::."), total, tr("Parar"));
            const bool goOn = progress->step(done, label);
            if (!goOn || done >= total)
                progress.reset();
            return goOn;
        };
        handler(id, Sender, run);
    }
    // Reached only when the run returns normally; after a thrown error, the next code change or
    // the close removes the sources.
    Preparation->RemoveQueryDataSources(id);
}

} // namespace velta
