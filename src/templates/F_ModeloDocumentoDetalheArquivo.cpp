/*
 * The field placement editor: a small window kept on top that opens the template's document in the
 * office suite it detects (Word or OpenOffice), lists the columns of the template's first data
 * query as placeholders, and puts a placeholder into the document whenever one is dragged off the
 * list. Showing runs FormShow, which minimises the module's other windows, opens the document and
 * then fills the list. The drag copies the item's text to the clipboard, and when it ends that
 * text is typed at the document's cursor. Closing closes the document unsaved, copies the file as
 * last saved into the list row's MODELO, and brings the windows back.
 */
#include "templates/F_ModeloDocumentoDetalheArquivo.h"

#include "db/ClientDataSet.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "framework/DialogService.h"
#include "printing/office/DocumentFiller.h"
#include "session/Global_Library.h"
#include "session/SafeQueryCheck.h"
#include "session/Statements.h"
#include "templates/F_ModeloDocumento.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velta {

namespace {

// Bind name used by both template queries in listFields.
const QString kIdModelo = QStringLiteral("ID_MODELO_DOCUMENTO");

// The format an extension stands for, when the office cannot say what it read.
struct SaveFormat {
    const char* suffix;
    const char* filter;
};
// Consulted by SaveFilterName only when the office gave no filter name; the suffix is compared
// without case, so "Modelo.DOCX" maps to "MS Word 2007 XML".
constexpr SaveFormat kSaveFormats[] = {{"odt", "writer8"},
                                       {"docx", "MS Word 2007 XML"},
                                       {"doc", "MS Word 97"},
                                       {"rtf", "Rich Text Format"}};
// The filter for a suffix not in kSaveFormats, or for a file with no suffix.
constexpr const char* kOwnFormat = "writer8";

// True when `window` is `owner` or one of the windows it owns.
bool ownedBy(const QWidget* window, const QWidget* owner)
{
    // The walk starts at `window` itself, so the editor counts as owned by itself;
    // minimiseApplicationWindows relies on this to leave the editor and its own windows alone.
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == owner)
            return true;
    return false;
}

} // namespace

// ---- ListBox1 ----------------------------------------------------------------------------------

const char* const PlacementFieldList::kMimeType = "application/x-velta-placeholder";

// The list is a child of the editor and forwards its drag events to the editor's ListBox1
// handlers.
PlacementFieldList::PlacementFieldList(TF_ModeloDocumentoDetalheArquivo* editor)
    : QListWidget(editor)
    , editor_(editor)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Drags over the list reach ListBox1DragOver, which refuses them.
    setAcceptDrops(true);
}

// The item's text travels both in the mime data under kMimeType and, through ListBox1StartDrag, on
// the clipboard, which is what ListBox1EndDrag inserts.
void PlacementFieldList::startDrag(Qt::DropActions)
{
    QListWidgetItem* item = currentItem();
    if (!item)
        return;
    guarded([&] { editor_->ListBox1StartDrag(this); });
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kMimeType), item->text().toUtf8());
    // The QPointer lets a drag object that is gone after exec leave the target null instead of
    // being read.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec returns on a drop or a cancel; ListBox1EndDrag runs in either case and inserts at the
    // document's cursor, not at the drop point.
    drag->exec(Qt::CopyAction);
    QObject* target = drag ? drag->target() : nullptr;
    guarded([&] { editor_->ListBox1EndDrag(this, target); });
}

void PlacementFieldList::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter and move give the same answer, so a drag refused on entry is never accepted later.
    dragMoveEvent(event);
}

void PlacementFieldList::dragMoveEvent(QDragMoveEvent* event)
{
    // Starts as accepted, but ListBox1DragOver always clears it, so nothing can be dropped back on
    // the list.
    bool accept = true;
    editor_->ListBox1DragOver(this, event->source(), accept);
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- the editor --------------------------------------------------------------------------------

TF_ModeloDocumentoDetalheArquivo::TF_ModeloDocumentoDetalheArquivo(QWidget* owner,
                                                                   std::unique_ptr<OfficeSuite> suite)
    : TCF_Global_Form7(owner)
    , office_(suite ? std::move(suite) : CreateOfficeSuite())
{
    // A suite passed in is used as given; with none, CreateOfficeSuite supplies the default.
    setObjectName(QStringLiteral("F_ModeloDocumentoDetalheArquivo"));
    setWindowTitle(tr("Variáveis do Documento"));
    // A window of its own rather than a dialog of its owner: window managers minimise a dialog
    // together with the window it belongs to, and this one stays up while the module's other
    // windows are minimised. Qt still counts it as its owner's, so the owner's modality does
    // not block it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    // Drops are accepted here only so that dragMoveEvent can refuse them through FormDragOver.
    setAcceptDrops(true);

    QWidget* client = clientArea();
    auto* columns = new QHBoxLayout(client);
    columns->setContentsMargins(10, 8, 10, 10);
    columns->setSpacing(12);

    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    Label1 = new QLabel(tr("Campos"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Parented to the editor rather than to the client area, because PlacementFieldList needs the
    // editor for its handlers; the layout still places it in the left column.
    ListBox1 = new PlacementFieldList(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Label1->setBuddy(ListBox1);
    left->addWidget(Label1);
    left->addWidget(ListBox1, 1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    Label4 = new QLabel(client);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont bold = Label4->font();
    bold.setBold(true);
    Label4->setFont(bold);
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setWordWrap(true);
    right->addWidget(Label4, 1);
    // Buttons are not auto-default, so focus on one does not make Enter press it.
    const auto button = [&](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, client);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        b->setMinimumHeight(28);
        right->addWidget(b);
        return b;
    };
    btnFecharSalvar = button("btnFecharSalvar", tr("Salvar e Fechar"),
                             tr("Salva e Fecha o Documento ativo"));
    btnSalvar = button("btnSalvar", tr("Salvar Apenas"),
                       tr("Salva e permanece com o Documento ativo aberto"));
    btnSair = button("btnSair", tr("Sair Sem Salvar"),
                     tr("Fecha o Documento Ativo cancelando as últimas alterações"));
    columns->addLayout(right, 1);

    // Label4 doubles as the status line: setStatus swaps in the saving and saved texts, and the
    // instructions are put back afterwards.
    Label4->setText(InstructionsText());
    setClientSize(522, 266);

    connect(btnFecharSalvar, &QPushButton::clicked, this,
            [this] { guarded([this] { btnFecharSalvarClick(btnFecharSalvar); }); });
    connect(btnSalvar, &QPushButton::clicked, this,
            [this] { guarded([this] { btnSalvarClick(btnSalvar); }); });
    connect(btnSair, &QPushButton::clicked, this,
            [this] { guarded([this] { btnSairClick(btnSair); }); });
    OnShow = [this](QObject* s) { guarded([&] { FormShow(s); }); };
    OnClose = [this](QObject* s, CloseAction& a) { FormClose(s, a); };
}

TF_ModeloDocumentoDetalheArquivo::~TF_ModeloDocumentoDetalheArquivo()
{
    // Released with its owner, possibly while shown: the document is closed unsaved and the
    // windows come back.
    CloseDocument();
    restoreApplicationWindows();
}

QString TF_ModeloDocumentoDetalheArquivo::InstructionsText()
{
    return tr("OBS: Posicione o cursor no documento, selecione o campo e arraste-o. ")
        + QLatin1Char('\n') + tr("Saia/Feche/Salve o documento pelos botões abaixo.");
}

QString TF_ModeloDocumentoDetalheArquivo::SavingText()
{
    return tr("Por favor aguarde.... Salvando Documento! ");
}

QString TF_ModeloDocumentoDetalheArquivo::SavedText()
{
    return tr("Documento Salvo!");
}

// The filter the document was loaded with wins; otherwise the suffix decides. Example: "x.rtf"
// with an empty filter gives "Rich Text Format", and "x.txt" gives "writer8".
QString TF_ModeloDocumentoDetalheArquivo::SaveFilterName(const QString& documentPath,
                                                         const QString& loadedFilter)
{
    if (!loadedFilter.isEmpty())
        return loadedFilter;
    const QString suffix = QFileInfo(documentPath).suffix();
    for (const SaveFormat& f : kSaveFormats)
        if (suffix.compare(QLatin1String(f.suffix), Qt::CaseInsensitive) == 0)
            return QLatin1String(f.filter);
    return QLatin1String(kOwnFormat);
}

// Prefers the list's own query connection and falls back to the session's; throws DbError when
// neither exists.
db::Connection* TF_ModeloDocumentoDetalheArquivo::connection() const
{
    if (F_ModeloDocumento && F_ModeloDocumento->Main_QRY->connection())
        return F_ModeloDocumento->Main_QRY->connection();
    if (!Global_Library)
        throw db::DbError(tr("Nenhuma conexão com o banco de dados."));
    return Global_Library->DBXConnection;
}

// Throws when the list screen has gone, so the queries in listFields stop instead of binding a
// missing template.
double TF_ModeloDocumentoDetalheArquivo::currentTemplateId() const
{
    if (!F_ModeloDocumento)
        throw db::DbError(tr("A lista de modelos foi fechada."));
    return F_ModeloDocumento->CurrentTemplateId();
}

void TF_ModeloDocumentoDetalheArquivo::setStatus(const QString& text)
{
    Label4->setText(text);
    // Repainted at once, so the saving text shows before the blocking office call begins.
    Label4->repaint();
}

// ---- showing and closing -----------------------------------------------------------------------

void TF_ModeloDocumentoDetalheArquivo::showEvent(QShowEvent* event)
{
    // Coming back from minimised is no new showing: the document and the list stay as they are.
    if (event->spontaneous()) {
        // Skips TCF_Global_Form7's own show handling, so FormShow does not run again.
        QDialog::showEvent(event);
        return;
    }
    TCF_Global_Form7::showEvent(event);
    // Placed on the first non-spontaneous showing only; after that the editor keeps wherever the
    // user moved it.
    if (!placed_) {
        // In the screen's lower right corner, where it hides the least of the office window.
        placed_ = true;
        if (QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            const QRect frame = frameGeometry();
            const int margin = 16;
            // move sets the client position while the corner is measured on the frame, so the
            // frame's left and top border widths are added back. Example: right edge 1919, margin
            // 16, frame 540 wide, border 8 gives x = 1919 - 16 - 540 + 8 = 1371.
            move(area.right() - margin - frame.width() + (pos().x() - frame.x()),
                 area.bottom() - margin - frame.height() + (pos().y() - frame.y()));
        }
    }
}

void TF_ModeloDocumentoDetalheArquivo::FormShow(QObject*)
{
    // Windows are minimised first, then the list and parameters are reset, then the document is
    // opened, and only then are the fields listed, so the fields show even when no document could
    // be opened.
    minimiseApplicationWindows();
    ListBox1->setEnabled(true);
    ListBox1->clear();
    commandParams_.Clear();
    setStatus(InstructionsText());

    // The suite is detected again on every showing; anything other than Word is handled as
    // OpenOffice here.
    suite_ = DetectOfficeSuite(*office_);
    if (suite_ == QLatin1String(kSuiteWord))
        OpenWordDocument(documentPath_);
    else
        OpenOpenOfficeDocument();

    listFields();
}

void TF_ModeloDocumentoDetalheArquivo::listFields()
{
    const QString caption = tr(".:: Advertência ::.");
    db::Connection* conn = nullptr;
    QString comando;
    try {
        conn = connection();
        // Q_SQL: the first data query of the template.
        db::Query Q_SQL(*conn, sqlOf(Stmt::ModeloDocumentoArquivoSql, *conn));
        Q_SQL.bind(kIdModelo, currentTemplateId());
        Q_SQL.Open();
        if (Q_SQL.next())
            comando = Q_SQL.value(QStringLiteral("COMANDO_SQL")).toString();
        Q_SQL.Close();
    } catch (...) {
        // The windows come back before the error propagates, so the module is not left minimised.
        restoreApplicationWindows();
        throw;
    }

    if (comando.trimmed().isEmpty()) {
        ListBox1->setEnabled(false);
        // Windows are restored while the message is up so it can be seen, then minimised again for
        // the document.
        restoreApplicationWindows();
        ShowMessage(tr("Nenhuma consulta(SQL) encontrada!"), caption, QMessageBox::Critical,
                    QMessageBox::Ok);
        minimiseApplicationWindows();
        return;
    }

    try {
        // Q_Parametros: the template's parameter rows.
        parameterRows_.clear();
        db::Query Q_Parametros(*conn, sqlOf(Stmt::ModeloDocumentoArquivoParametros, *conn));
        Q_Parametros.bind(kIdModelo, currentTemplateId());
        Q_Parametros.Open();
        while (Q_Parametros.next())
            parameterRows_ << ParameterRow{Q_Parametros.value(QStringLiteral("NOME")).toString(),
                                           Q_Parametros.value(QStringLiteral("TIPO")).toString(),
                                           Q_Parametros.value(QStringLiteral("VALOR_DEFAULT")).toString()};
        Q_Parametros.Close();

        // Q_Comando: the query with one parameter per marker, given its test values.
        commandParams_.parseFrom(comando);
        for (int i = 0; i < commandParams_.Count(); ++i)
            FillQueryParameter(i);
        const QStringList fields =
            checkQuery(*conn, comando, commandParams_, queryTimeoutMs).columns;
        // Each column of the command becomes one placeholder item; a command with no columns
        // leaves the list empty but enabled.
        for (const QString& field : fields)
            ListBox1->addItem(DocumentFiller::Placeholder(field));
    } catch (const std::exception&) {
        ListBox1->setEnabled(false);
        restoreApplicationWindows();
        ShowMessage(tr("Comando(SQL) Inválido") + QLatin1Char('\n')
                        + tr("Impossível capturar variáveis de substituição."),
                    caption, QMessageBox::Critical, QMessageBox::Ok);
    }
}

void TF_ModeloDocumentoDetalheArquivo::FillQueryParameter(int index)
{
    db::Param& param = commandParams_[index];
    // The first row whose name matches the parameter supplies the value.
    const auto row = std::find_if(parameterRows_.cbegin(), parameterRows_.cend(),
                                  [&](const ParameterRow& r) {
                                      return parameterNameMatches(r.nome, param.Name());
                                  });
    if (row == parameterRows_.cend())
        return; // no value: the query then does not run
    // A default value always wins and is bound as text whatever the row's type.
    if (!row->valorDefault.isEmpty()) {
        param.setDataType(db::ParamType::String);
        param.setValue(row->valorDefault);
    } else if (row->tipo == QStringLiteral("Caracter")) {
        param.setDataType(db::ParamType::String);
        param.setValue(QStringLiteral(" "));
    } else if (row->tipo == QStringLiteral("Numérico")) {
        param.setDataType(db::ParamType::Float);
        param.setValue(0.0);
    } else if (row->tipo == QStringLiteral("Data")) {
        param.setDataType(db::ParamType::DateTime);
        param.setValue(QDateTime(QDate::currentDate(), QTime(0, 0)));
    }
}

void TF_ModeloDocumentoDetalheArquivo::FormClose(QObject*, CloseAction&)
{
    // The document is closed first, unsaved, so any office changes since the last save are dropped
    // and the file read below is the one last written.
    CloseDocument();
    // The file as last saved (as written at opening when it never was) becomes the row's
    // MODELO, a pending change the template detail saves. A failure leaves the row as it was.
    try {
        if (F_ModeloDocumento && F_ModeloDocumento->Main_CDS->Active()) {
            db::ClientDataSet* row = F_ModeloDocumento->Main_CDS;
            // A row already in insert or edit state is left in it; only a browsing row is put into
            // edit.
            if (row->State() == db::DataSetState::Browse)
                row->Edit();
            QFile file(documentPath_);
            // A file that cannot be opened leaves MODELO unchanged, although the row may already
            // be in edit state.
            if (file.open(QIODevice::ReadOnly))
                row->FieldByName(QStringLiteral("MODELO")).setValue(file.readAll());
        }
    } catch (const std::exception&) {
    }
    restoreApplicationWindows();
}

// ---- the module's windows ----------------------------------------------------------------------

void TF_ModeloDocumentoDetalheArquivo::minimiseApplicationWindows()
{
    // The module's windows are those of the tree this editor belongs to: from its topmost owner
    // (the module's own window in the host) down.
    QWidget* root = this;
    // Climbs to the topmost owner, then collects it (unless it is the editor) and every window
    // under it.
    while (root->parentWidget())
        root = root->parentWidget();
    QList<QWidget*> windows;
    if (root != this)
        windows << root;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isWindow())
            windows << w;
    for (QWidget* w : windows) {
        const Qt::WindowType type = w->windowType();
        // Windows owned by the editor are skipped, as are hidden or already minimised ones and
        // transient kinds; the rest have their state recorded so restoreApplicationWindows can put
        // it back.
        if (ownedBy(w, this) || !w->isVisible() || w->isMinimized() || type == Qt::Popup
            || type == Qt::ToolTip || type == Qt::SplashScreen)
            continue;
        minimised_.append({w, w->windowState()});
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
    }
    // When the editor itself went down with its owners, it is brought back up.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
}

void TF_ModeloDocumentoDetalheArquivo::restoreApplicationWindows()
{
    // In the order they were minimised: owners first, so the windows they own come back on top.
    const auto windows = std::exchange(minimised_, {});
    for (const auto& [w, state] : windows)
        if (w && w->isVisible())
            w->setWindowState(state);
}

// ---- the office suite --------------------------------------------------------------------------

void TF_ModeloDocumentoDetalheArquivo::CloseDocument()
{
    // Each step has its own try, so a failure in one does not stop the rest; the method is called
    // again before every start and open, on close and on destruction.
    try {
        if (office_->WordStarted())
            office_->WordQuit();
    } catch (const std::exception&) {
    }
    wordDocument_.reset();
    try {
        if (openOfficeDocument_)
            office_->OpenOfficeDispose(openOfficeDocument_);
    } catch (const std::exception&) {
    }
    openOfficeDocument_.reset();
    // Clearing the filter makes the next save fall back to the file suffix until another document
    // is loaded.
    loadedFilter_.clear();
    try {
        office_->OpenOfficeRelease();
    } catch (const std::exception&) {
    }
}

void TF_ModeloDocumentoDetalheArquivo::StartWord()
{
    CloseDocument();
    // A failed start only warns; callers check WordStarted or OpenOfficeStarted before going on.
    try {
        office_->WordStart();
    } catch (const std::exception&) {
        ShowMessage(tr("Não foi possível iniciar o Microsoft Word.") + QLatin1Char('\n')
                        + tr("Verifique se este software está instalado!"),
                    tr(".:: Advertência ::."), QMessageBox::Warning);
    }
}

void TF_ModeloDocumentoDetalheArquivo::StartOpenOffice()
{
    CloseDocument();
    try {
        office_->OpenOfficeStart();
    } catch (const std::exception&) {
        ShowMessage(tr("Não foi possível iniciar o OpenOffice.") + QLatin1Char('\n')
                        + tr("Verifique se este software está instalado!"),
                    tr(".:: Advertência ::."), QMessageBox::Warning);
    }
}

void TF_ModeloDocumentoDetalheArquivo::OpenWordDocument(const QString& path)
{
    try {
        CloseDocument();
        // Word opens the path passed in, while the OpenOffice path always uses documentPath_.
        StartWord();
        if (!office_->WordStarted())
            return;
        wordDocument_ = office_->WordOpen(path);
        office_->WordSetVisible(true);
    } catch (const std::exception&) {
        ShowMessage(tr("Não foi possível acessar o modelo do Microsoft Word."),
                    tr(".:: Advertência ::."), QMessageBox::Warning);
    }
}

void TF_ModeloDocumentoDetalheArquivo::OpenOpenOfficeDocument()
{
    try {
        CloseDocument();
        StartOpenOffice();
        if (!office_->OpenOfficeStarted())
            return;
        // A new window, visible: no load properties.
        openOfficeDocument_ = office_->OpenOfficeLoad(OfficeFileUrl(documentPath_), {});
        try {
            // A filter that cannot be read is left empty, and SaveFilterName then decides by the
            // file's suffix.
            loadedFilter_ = office_->OpenOfficeFilterName(openOfficeDocument_);
        } catch (const std::exception&) {
            loadedFilter_.clear();
        }
    } catch (const std::exception&) {
        ShowMessage(tr("Não foi possível acessar o modelo do OpenOffice."),
                    tr(".:: Advertência ::."), QMessageBox::Warning);
    }
}

bool TF_ModeloDocumentoDetalheArquivo::SaveDocument()
{
    setStatus(SavingText());
    try {
        // With Word, a missing document throws into the catch below and shows the generic failure;
        // with OpenOffice it gets its own message.
        if (suite_ == QLatin1String(kSuiteWord)) {
            if (!wordDocument_)
                throw OfficeError(tr("Nenhum documento do Microsoft Word está aberto."));
            // Saved over documentPath_, the file FormClose reads back into MODELO.
            office_->WordSaveAs(wordDocument_, documentPath_);
        } else {
            if (!openOfficeDocument_) {
                ShowMessage(tr("Nenhum Documento foi aberto para ser salvo."),
                            tr(".:: Advertência ::."), QMessageBox::Warning);
                return false;
            }
            // Written over the same file in the format it was read in.
            office_->OpenOfficeStore(
                openOfficeDocument_, OfficeFileUrl(documentPath_),
                OfficeSuite::OpenOfficeProperty(QStringLiteral("FilterName"),
                                                SaveFilterName(documentPath_, loadedFilter_)));
        }
        // True only after the office call returned without throwing; btnFecharSalvarClick closes
        // the editor on it.
        setStatus(SavedText());
        return true;
    } catch (const std::exception&) {
        setStatus(InstructionsText());
        ShowMessage(tr("Não foi possível Salvar o Documento."), tr(".:: Advertência ::."),
                    QMessageBox::Warning);
        return false;
    }
}

// ---- commands and dragging ---------------------------------------------------------------------

void TF_ModeloDocumentoDetalheArquivo::btnSalvarClick(QObject*)
{
    SaveDocument();
    // The saved text is replaced at once, so it shows only for a moment.
    setStatus(InstructionsText());
}

void TF_ModeloDocumentoDetalheArquivo::btnFecharSalvarClick(QObject*)
{
    // A document whose save failed stays open, so that its changes are not lost with it.
    const bool documentOpen = suite_ == QLatin1String(kSuiteWord) ? bool(wordDocument_)
                                                                  : bool(openOfficeDocument_);
    if (SaveDocument() || !documentOpen)
        Close();
}

void TF_ModeloDocumentoDetalheArquivo::btnSairClick(QObject*)
{
    // Closing still runs FormClose, so MODELO takes the file as last saved; only the office
    // changes since then are dropped.
    Close();
}

void TF_ModeloDocumentoDetalheArquivo::FormDragOver(QObject*, QObject*, bool& Accept)
{
    // Always refused: placeholders go into the document, never onto this window.
    Accept = false;
}

void TF_ModeloDocumentoDetalheArquivo::ListBox1DragOver(QObject*, QObject*, bool& Accept)
{
    Accept = false;
}

void TF_ModeloDocumentoDetalheArquivo::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TF_ModeloDocumentoDetalheArquivo::dragMoveEvent(QDragMoveEvent* event)
{
    bool accept = true;
    FormDragOver(this, event->source(), accept);
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TF_ModeloDocumentoDetalheArquivo::ListBox1StartDrag(QObject*)
{
    // Overwrites the system clipboard with the placeholder text; ListBox1EndDrag reads it back.
    if (QListWidgetItem* item = ListBox1->currentItem())
        QGuiApplication::clipboard()->setText(item->text());
}

void TF_ModeloDocumentoDetalheArquivo::ListBox1EndDrag(QObject*, QObject*)
{
    // An empty clipboard inserts nothing.
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // The text goes to Word's cursor or into the OpenOffice document; with no document open, or
    // any other suite, nothing happens.
    if (suite_ == QLatin1String(kSuiteWord)) {
        if (wordDocument_)
            office_->WordTypeText(text);
    } else if (suite_ == QLatin1String(kSuiteOpenOffice)) {
        if (openOfficeDocument_)
            office_->OpenOfficeInsertText(openOfficeDocument_, text);
    }
}

} // namespace velta
