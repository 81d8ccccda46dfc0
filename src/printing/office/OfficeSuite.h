#pragma once
// The office suites the module drives: Microsoft Word and OpenOffice (LibreOffice here).
//
// One interface carries every operation the template editor and the document generation use on
// either suite. A suite object keeps the application objects of both sides (Word's application
// and documents collection; OpenOffice's service manager and desktop); documents come back as
// opaque handles that the caller keeps in its own copy lists.
//
// Every operation may fail with OfficeError; the callers catch it and show their own message.
// On Linux there is no Word automation: the production suite fails every Word operation, so
// DetectOfficeSuite answers "OPENOFFICE" when LibreOffice starts and "NENHUM" otherwise.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velta {

// A call on an office suite failed.
class OfficeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit OfficeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The office stopped answering; it was ended and the call abandoned.
class OfficeTimeoutError : public OfficeError {
public:
    using OfficeError::OfficeError;
};

// One name/value pair handed to an OpenOffice call ("Hidden", "Name", "CopyCount", "FilterName").
struct OfficeProperty {
    QString Name;
    QVariant Value;
    bool operator==(const OfficeProperty&) const = default;
};
using OfficePropertyList = QList<OfficeProperty>;

// An open document of either suite. Implementations derive from it; callers only hold it.
class OfficeDocument {
public:
    virtual ~OfficeDocument() = default;

protected:
    OfficeDocument() = default;
};
using OfficeDocumentPtr = std::shared_ptr<OfficeDocument>;

// The names DetectOfficeSuite answers.
inline constexpr const char* kSuiteWord = "WORD";
inline constexpr const char* kSuiteOpenOffice = "OPENOFFICE";
inline constexpr const char* kSuiteNone = "NENHUM";

class OfficeSuite {
public:
    virtual ~OfficeSuite() = default;

    // --- detection -------------------------------------------------------------------------
    // Creates a Word application and quits it at once; false when none can be created.
    // Leaves this object's Word application untouched.
    virtual bool ProbeWord() = 0;
    // Creates an OpenOffice service manager (starting the office when needed); false when none
    // can be created. Leaves this object's service manager and desktop untouched.
    virtual bool ProbeOpenOffice() = 0;

    // --- Word (application A, document D) ----------------------------------------------------
    // Creates A, hidden, and keeps its documents collection. Throws when Word cannot start.
    virtual void WordStart() = 0;
    // True while A exists (between WordStart and WordQuit).
    virtual bool WordStarted() const = 0;
    // Opens the file into A's documents collection.
    virtual OfficeDocumentPtr WordOpen(const QString& path) = 0;
    // D now lives in path.
    virtual void WordSaveAs(const OfficeDocumentPtr& document, const QString& path) = 0;
    // Replaces one occurrence of text by value; true when one was replaced. Case matters.
    virtual bool WordReplace(const OfficeDocumentPtr& document, const QString& text,
                             const QString& value) = 0;
    virtual void WordSetVisible(bool visible) = 0;
    // Makes device Word's active printer.
    virtual void WordSetPrinter(const QString& device) = 0;
    // Queues copies of D on the active printer.
    virtual void WordPrint(const OfficeDocumentPtr& document, int copies) = 0;
    // Closes D, saving its changes.
    virtual void WordClose(const OfficeDocumentPtr& document) = 0;
    // Ends A without saving anything.
    virtual void WordQuit() = 0;
    // Types s at the cursor of A's active document.
    virtual void WordTypeText(const QString& s) = 0;

    // --- OpenOffice (service manager M, desktop K, document D) -------------------------------
    // Creates M and K. Throws when the office cannot start.
    virtual void OpenOfficeStart() = 0;
    // True while both M and K exist (between OpenOfficeStart and OpenOfficeRelease).
    virtual bool OpenOfficeStarted() const = 0;
    // A one-element property list.
    static OfficePropertyList OpenOfficeProperty(const QString& name, const QVariant& value)
    {
        return {OfficeProperty{name, value}};
    }
    // Loads a "file:///" URL into a new window; props empty (visible) or "Hidden" = true.
    virtual OfficeDocumentPtr OpenOfficeLoad(const QString& url,
                                             const OfficePropertyList& props) = 0;
    // Replaces every occurrence of text by value, ignoring case, whole words off, no regular
    // expressions; returns how many were replaced. Reaches the body, table cells, text frames,
    // notes, the headers and footers of every page style and drawing shapes' text. The first
    // replace on a document switches change recording off (no replacement is recorded) and
    // accepts the document's own tracked changes, so text deleted inside a placeholder does
    // not hide it.
    virtual int OpenOfficeReplace(const OfficeDocumentPtr& document, const QString& text,
                                  const QString& value) = 0;
    // props "Name" = device. Throws when the office does not know the printer.
    virtual void OpenOfficeSetPrinter(const OfficeDocumentPtr& document,
                                      const OfficePropertyList& props) = 0;
    // props "CopyCount" = n. Returns once the job is queued.
    virtual void OpenOfficePrint(const OfficeDocumentPtr& document,
                                 const OfficePropertyList& props) = 0;
    // Closes D.
    virtual void OpenOfficeDispose(const OfficeDocumentPtr& document) = 0;
    // Writes D to a "file:///" URL with props, usually "FilterName" = "MS Word 97".
    virtual void OpenOfficeStore(const OfficeDocumentPtr& document, const QString& url,
                                 const OfficePropertyList& props) = 0;
    // Inserts s at D's view cursor.
    virtual void OpenOfficeInsertText(const OfficeDocumentPtr& document, const QString& s) = 0;
    // The filter the office read D with ("writer8", "MS Word 2007 XML", "MS Word 97", "Rich
    // Text Format", ...), which also writes that format; empty when the suite cannot tell.
    virtual QString OpenOfficeFilterName(const OfficeDocumentPtr& document)
    {
        Q_UNUSED(document);
        return {};
    }
    // Drops K and M. Documents already loaded stay open until disposed.
    virtual void OpenOfficeRelease() = 0;
};

// "WORD" when a Word application can be created, otherwise "OPENOFFICE" when an OpenOffice
// service manager can be created, otherwise "NENHUM". Failures are ignored.
QString DetectOfficeSuite(OfficeSuite& suite);

// "file:///" + path with "/" in place of every "\" (a leading "/" is not doubled).
QString OfficeFileUrl(const QString& path);

// A new suite object of this system: LibreOffice on the OpenOffice side, no Word. When the
// module was built without the office SDK, or the office cannot start, OpenOfficeStart fails.
// Tests and tools may replace the factory; an empty function restores the default.
using OfficeSuiteFactory = std::function<std::unique_ptr<OfficeSuite>()>;
std::unique_ptr<OfficeSuite> CreateOfficeSuite();
void SetOfficeSuiteFactory(OfficeSuiteFactory factory);

} // namespace velta
