#pragma once
// The field placement editor ("Variáveis do Documento"): the author of a document template
// sees the template's attached document in the office suite and drags ready-made "<<FIELD>>"
// placeholders of the template's first data query into it, at the document's cursor. The
// document is saved through the suite over the file it was opened from; closing the editor
// puts that file back into the template row (MODELO) as a pending change of the template
// list's current row, which the template detail saves.
//
// Made once, hidden, by the template detail screen (its owner) and shown, not modally, by
// "A&brir Arquivo" after setDocumentPath. Each showing detects the suite, opens the document
// in a new visible window and lists the fields again; each closing ends the work with the
// suite. While it is shown, the module's other windows are minimised so that the office
// window can be seen; they come back when it closes. It stays on top of other windows.
#include "db/Connection.h"
#include "db/Param.h"
#include "framework/CF_Global_Form7.h"
#include "printing/office/OfficeSuite.h"

#include <QListWidget>
#include <QPointer>
#include <memory>

class QLabel;
class QPushButton;

namespace velta {

class TF_ModeloDocumentoDetalheArquivo;

// ListBox1: a drag starts when the mouse is pressed on a line and moved. The drag carries the
// placeholder under a type of the module's own, so that no window (the office's included)
// takes it as a drop; when it ends, the editor inserts the placeholder at the document's
// cursor (ListBox1EndDrag).
class PlacementFieldList : public QListWidget {
    Q_OBJECT
public:
    explicit PlacementFieldList(TF_ModeloDocumentoDetalheArquivo* editor);

    // The type the drag carries the placeholder under.
    static const char* const kMimeType;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    TF_ModeloDocumentoDetalheArquivo* editor_;
};

class TF_ModeloDocumentoDetalheArquivo : public TCF_Global_Form7 {
    Q_OBJECT
public:
    // owner: the template detail screen (or whoever shows the editor). suite: the office suite
    // to drive, nullptr for the module's own (CreateOfficeSuite()).
    explicit TF_ModeloDocumentoDetalheArquivo(QWidget* owner = nullptr,
                                              std::unique_ptr<OfficeSuite> suite = nullptr);
    ~TF_ModeloDocumentoDetalheArquivo() override;

    QLabel* Label1 = nullptr;
    PlacementFieldList* ListBox1 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* btnFecharSalvar = nullptr;
    QPushButton* btnSalvar = nullptr;
    QPushButton* btnSair = nullptr;

    // The status texts of Label4.
    static QString InstructionsText();
    static QString SavingText();
    static QString SavedText();

    // The document path: the full name of the document file; set before each showing.
    const QString& DocumentPath() const { return documentPath_; }
    void setDocumentPath(const QString& path) { documentPath_ = path; }
    // "WORD", "OPENOFFICE" or "NENHUM": what DetectOfficeSuite answered at the last showing.
    const QString& Suite() const { return suite_; }
    OfficeSuite& officeSuite() const { return *office_; }
    // The open document of either side; null when none is open.
    const OfficeDocumentPtr& WordDocument() const { return wordDocument_; }
    const OfficeDocumentPtr& OpenOfficeDocument() const { return openOfficeDocument_; }
    // The parameters of the template's query as they were given their test values (Q_Comando).
    const db::ParamSet& CommandParameters() const { return commandParams_; }

    // The filter that writes an OpenOffice document back in the format it was read in: the
    // filter the office read it with when it can tell (loadedFilter), otherwise the one of the
    // file's extension: .odt "writer8", .docx "MS Word 2007 XML", .doc "MS Word 97", .rtf
    // "Rich Text Format"; any other, the office's own format "writer8".
    static QString SaveFilterName(const QString& documentPath, const QString& loadedFilter = {});

    // Handlers.
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender, CloseAction& Action);
    // Nothing may be dropped on the editor or its list.
    void FormDragOver(QObject* Sender, QObject* Source, bool& Accept);
    void ListBox1DragOver(QObject* Sender, QObject* Source, bool& Accept);
    // A drag from the list starts: the system clipboard takes the selected line.
    void ListBox1StartDrag(QObject* Sender);
    // A drag from the list ended (wherever it ended): the clipboard's text is inserted at the
    // open document's cursor; with no suite nothing happens.
    void ListBox1EndDrag(QObject* Sender, QObject* Target);
    void btnFecharSalvarClick(QObject* Sender);
    void btnSalvarClick(QObject* Sender);
    void btnSairClick(QObject* Sender);

    // Operations on the suite.
    void CloseDocument();
    void StartWord();
    void StartOpenOffice();
    void OpenWordDocument(const QString& path);
    void OpenOpenOfficeDocument();
    // Saves the open document over the document path. True when it was saved.
    bool SaveDocument();
    // Gives the query parameter at index its test value from the template's parameter row of
    // the same name (whole name, any case): its default, or by kind a blank ("Caracter"), 0
    // ("Numérico") or today ("Data"); none when there is no such row or kind.
    void FillQueryParameter(int index);

    // The longest the template's query may take to run, in milliseconds; 0 takes the
    // connection's "SQL CHECK TIMEOUT" (see SafeQueryCheck.h).
    int queryTimeoutMs = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    struct ParameterRow {
        QString nome;
        QString tipo;
        QString valorDefault;
    };

    db::Connection* connection() const;
    double currentTemplateId() const;
    void setStatus(const QString& text);
    void listFields();
    void minimiseApplicationWindows();
    void restoreApplicationWindows();

    std::unique_ptr<OfficeSuite> office_;
    QString documentPath_;
    QString suite_ = QLatin1String(kSuiteNone);
    OfficeDocumentPtr wordDocument_;
    OfficeDocumentPtr openOfficeDocument_;
    QString loadedFilter_;
    db::ParamSet commandParams_;
    QList<ParameterRow> parameterRows_;
    // The module's windows this editor minimised, with the state each had before.
    QList<std::pair<QPointer<QWidget>, Qt::WindowStates>> minimised_;
    bool placed_ = false;
};

} // namespace velta
