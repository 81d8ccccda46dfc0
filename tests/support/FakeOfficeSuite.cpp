/*
 * Stands in for Word and OpenOffice automation in tests, with plain text files on disk as document
 * contents. Every operation first passes through enter, which records it in calls, runs the onCall
 * hook and throws OfficeError when its name is listed in failing. Each method then checks its
 * preconditions, such as the suite being started or the document being open. Documents of both
 * suites share the Document type, told apart by side and validated by open(), and prints are kept
 * in printed.
 */
#include "support/FakeOfficeSuite.h"

#include <QFile>
#include <QUrl>

namespace velta {

// The concrete document behind each OfficeDocumentPtr handed out; allDocuments_ holds every one,
// open or closed, for openDocumentCount.
struct FakeOfficeSuite::Document : OfficeDocument {
    QString side;     // "WORD" or "OPENOFFICE"
    QString path;
    QString text;
    QString printer;  // OpenOffice: the document's printer
    bool open = true;
    bool hidden = false;
    // The insertion point for typed text starts at 0, so the first text typed goes before the
    // file's contents.
    qsizetype cursor = 0;
};

namespace {

// Flattens properties to "Name=Value" pairs joined by commas, e.g. "A=1,B=x", for the call log.
QString describe(const OfficePropertyList& props)
{
    QStringList parts;
    for (const OfficeProperty& p : props)
        parts << p.Name + QLatin1Char('=') + p.Value.toString();
    return parts.join(QLatin1Char(','));
}

// Returns the first property of that name, or an invalid QVariant when absent, which callers turn
// into false, 0 or an empty string, or test with isValid.
QVariant property(const OfficePropertyList& props, const QString& name)
{
    for (const OfficeProperty& p : props)
        if (p.Name == name)
            return p.Value;
    return {};
}

QString localPath(const QString& url)
{
    if (!url.startsWith(QLatin1String("file:///")))
        throw OfficeError(QStringLiteral("URL inválida: %1").arg(url));
    return QUrl(url).toLocalFile();
}

} // namespace

void FakeOfficeSuite::enter(const QString& operation, const QStringList& args)
{
    // An entry is the name, then a space and the arguments joined by '|', e.g. "WordReplace
    // old|new"; logging and the hook come before the failure check, so a failed call still shows
    // up in calls.
    calls << (args.isEmpty() ? operation : operation + QLatin1Char(' ') + args.join(QLatin1Char('|')));
    if (onCall)
        onCall(operation);
    if (failing.contains(operation))
        throw OfficeError(QStringLiteral("%1 falhou").arg(operation));
}

FakeOfficeSuite::Document& FakeOfficeSuite::open(const OfficeDocumentPtr& document,
                                                 const char* side) const
{
    // The cast fails for documents from anything but this fake, and the side check rejects a Word
    // document passed to an OpenOffice method and the reverse.
    auto* d = dynamic_cast<Document*>(document.get());
    if (!d || d->side != QLatin1String(side))
        throw OfficeError(QStringLiteral("Documento inexistente"));
    if (!d->open)
        throw OfficeError(QStringLiteral("O documento já foi fechado"));
    return *d;
}

QString FakeOfficeSuite::readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw OfficeError(QStringLiteral("Não foi possível abrir %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

void FakeOfficeSuite::writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        throw OfficeError(QStringLiteral("Não foi possível gravar %1").arg(path));
}

QString FakeOfficeSuite::text(const OfficeDocumentPtr& document) const
{
    // The query methods accept any pointer, giving an empty string or false for a foreign one, and
    // still answer for closed documents.
    auto* d = dynamic_cast<Document*>(document.get());
    return d ? d->text : QString();
}

QString FakeOfficeSuite::path(const OfficeDocumentPtr& document) const
{
    auto* d = dynamic_cast<Document*>(document.get());
    return d ? d->path : QString();
}

bool FakeOfficeSuite::isOpen(const OfficeDocumentPtr& document) const
{
    auto* d = dynamic_cast<Document*>(document.get());
    return d && d->open;
}

bool FakeOfficeSuite::isHidden(const OfficeDocumentPtr& document) const
{
    auto* d = dynamic_cast<Document*>(document.get());
    return d && d->hidden;
}

// Counts across both suites; documents closed by WordClose, WordQuit or OpenOfficeDispose add
// nothing.
int FakeOfficeSuite::openDocumentCount() const
{
    int n = 0;
    for (const auto& d : allDocuments_)
        n += d->open ? 1 : 0;
    return n;
}

QStringList FakeOfficeSuite::operations() const
{
    QStringList result;
    // Keeps the first word of each entry; operation names hold no space, so "WordOpen /a b.txt"
    // still yields "WordOpen".
    for (const QString& c : calls)
        result << c.section(QLatin1Char(' '), 0, 0);
    return result;
}

bool FakeOfficeSuite::ProbeWord()
{
    // Counted before enter, so a probe made to fail still adds to probes.
    ++probes;
    enter(QStringLiteral("ProbeWord"));
    return wordInstalled;
}

bool FakeOfficeSuite::ProbeOpenOffice()
{
    ++probes;
    enter(QStringLiteral("ProbeOpenOffice"));
    return openOfficeInstalled;
}

// --- Word -------------------------------------------------------------------------------------

void FakeOfficeSuite::WordStart()
{
    enter(QStringLiteral("WordStart"));
    if (!wordInstalled)
        throw OfficeError(QStringLiteral("O Microsoft Word não está instalado"));
    wordStarted_ = true;
    // Each start hides Word again, whatever an earlier WordSetVisible left.
    wordVisible = false;
}

OfficeDocumentPtr FakeOfficeSuite::WordOpen(const QString& path)
{
    enter(QStringLiteral("WordOpen"), {path});
    if (!wordStarted_)
        throw OfficeError(QStringLiteral("O Microsoft Word não foi iniciado"));
    // A path already open in Word is refused as in use; the document is recorded only after its
    // file was read, so a missing file leaves no entry.
    for (const auto& d : wordDocuments_)
        if (d->open && d->path == path)
            throw OfficeError(QStringLiteral("O arquivo %1 está em uso").arg(path));
    auto d = std::make_shared<Document>();
    d->side = QLatin1String(kSuiteWord);
    d->path = path;
    d->text = readText(path);
    wordDocuments_ << d;
    allDocuments_ << d;
    return d;
}

void FakeOfficeSuite::WordSaveAs(const OfficeDocumentPtr& document, const QString& path)
{
    enter(QStringLiteral("WordSaveAs"), {path});
    Document& d = open(document, kSuiteWord);
    writeText(path, d.text);
    // Retargets the document, so a later WordClose writes to the new path.
    d.path = path;
}

bool FakeOfficeSuite::WordReplace(const OfficeDocumentPtr& document, const QString& text,
                                  const QString& value)
{
    enter(QStringLiteral("WordReplace"), {text, value});
    Document& d = open(document, kSuiteWord);
    // Only the first case-sensitive match is replaced, unlike OpenOfficeReplace; empty text
    // returns false.
    const qsizetype at = d.text.indexOf(text, 0, Qt::CaseSensitive);
    if (text.isEmpty() || at < 0)
        return false;
    d.text.replace(at, text.size(), value);
    return true;
}

void FakeOfficeSuite::WordSetVisible(bool visible)
{
    enter(QStringLiteral("WordSetVisible"), {visible ? QStringLiteral("true") : QStringLiteral("false")});
    if (!wordStarted_)
        throw OfficeError(QStringLiteral("O Microsoft Word não foi iniciado"));
    wordVisible = visible;
}

void FakeOfficeSuite::WordSetPrinter(const QString& device)
{
    enter(QStringLiteral("WordSetPrinter"), {device});
    if (!wordStarted_)
        throw OfficeError(QStringLiteral("O Microsoft Word não foi iniciado"));
    if (!printers.contains(device))
        throw OfficeError(QStringLiteral("Impressora desconhecida: %1").arg(device));
    // The printer is suite-wide, so every later WordPrint uses it, whichever document it prints.
    wordPrinter = device;
}

void FakeOfficeSuite::WordPrint(const OfficeDocumentPtr& document, int copies)
{
    enter(QStringLiteral("WordPrint"), {QString::number(copies)});
    Document& d = open(document, kSuiteWord);
    printed << PrintJob{QLatin1String(kSuiteWord), wordPrinter, copies, d.text};
}

void FakeOfficeSuite::WordClose(const OfficeDocumentPtr& document)
{
    enter(QStringLiteral("WordClose"));
    Document& d = open(document, kSuiteWord);
    // Closing saves the text back to the document's path first; a write failure throws and leaves
    // the document open.
    writeText(d.path, d.text);
    d.open = false;
}

void FakeOfficeSuite::WordQuit()
{
    enter(QStringLiteral("WordQuit"));
    // Quitting closes every Word document, so pointers held elsewhere then fail open() as closed;
    // OpenOffice documents are untouched.
    for (const auto& d : wordDocuments_)
        d->open = false;
    wordDocuments_.clear();
    wordStarted_ = false;
}

void FakeOfficeSuite::WordTypeText(const QString& s)
{
    enter(QStringLiteral("WordTypeText"), {s});
    // The active document is the last one in opening order that is still open.
    std::shared_ptr<Document> active;
    for (const auto& d : wordDocuments_)
        if (d->open)
            active = d;
    if (!wordStarted_ || !active)
        throw OfficeError(QStringLiteral("Nenhum documento do Microsoft Word está aberto"));
    active->text.insert(active->cursor, s);
    active->cursor += s.size();
}

// --- OpenOffice -------------------------------------------------------------------------------

void FakeOfficeSuite::OpenOfficeStart()
{
    enter(QStringLiteral("OpenOfficeStart"));
    if (!openOfficeInstalled)
        throw OfficeError(QStringLiteral("O OpenOffice não está instalado"));
    openOfficeStarted_ = true;
}

OfficeDocumentPtr FakeOfficeSuite::OpenOfficeLoad(const QString& url, const OfficePropertyList& props)
{
    enter(QStringLiteral("OpenOfficeLoad"), {url, describe(props)});
    if (!openOfficeStarted_)
        throw OfficeError(QStringLiteral("O OpenOffice não foi iniciado"));
    // Unlike WordOpen there is no in-use check, and the document is not tracked per suite, so
    // OpenOfficeRelease does not close it.
    auto d = std::make_shared<Document>();
    d->side = QLatin1String(kSuiteOpenOffice);
    d->path = localPath(url);
    d->text = readText(d->path);
    d->hidden = property(props, QStringLiteral("Hidden")).toBool();
    allDocuments_ << d;
    return d;
}

int FakeOfficeSuite::OpenOfficeReplace(const OfficeDocumentPtr& document, const QString& text,
                                       const QString& value)
{
    enter(QStringLiteral("OpenOfficeReplace"), {text, value});
    Document& d = open(document, kSuiteOpenOffice);
    // Empty text replaces nothing and returns 0, which also keeps the loop from matching forever
    // at one position.
    if (text.isEmpty())
        return 0;
    // One pass from left to right: a value that holds the text is not searched again.
    int count = 0;
    QString result;
    qsizetype from = 0;
    // Searches run on the unchanged text and the result is built apart: with text "ab", value
    // "xab" and document "AB-ab", the result is "xab-xab" and the count 2.
    for (qsizetype at; (at = d.text.indexOf(text, from, Qt::CaseInsensitive)) >= 0;
         from = at + text.size(), ++count)
        result += d.text.mid(from, at - from) + value;
    result += d.text.mid(from);
    d.text = result;
    return count;
}

void FakeOfficeSuite::OpenOfficeSetPrinter(const OfficeDocumentPtr& document,
                                           const OfficePropertyList& props)
{
    enter(QStringLiteral("OpenOfficeSetPrinter"), {describe(props)});
    Document& d = open(document, kSuiteOpenOffice);
    // A name not in printers throws and leaves the document's printer as it was.
    const QString name = property(props, QStringLiteral("Name")).toString();
    if (!printers.contains(name))
        throw OfficeError(QStringLiteral("Impressora desconhecida: %1").arg(name));
    d.printer = name;
}

void FakeOfficeSuite::OpenOfficePrint(const OfficeDocumentPtr& document,
                                      const OfficePropertyList& props)
{
    enter(QStringLiteral("OpenOfficePrint"), {describe(props)});
    Document& d = open(document, kSuiteOpenOffice);
    const QVariant copies = property(props, QStringLiteral("CopyCount"));
    // One copy is printed when CopyCount is absent; the printer is empty if OpenOfficeSetPrinter
    // never succeeded on this document.
    printed << PrintJob{QLatin1String(kSuiteOpenOffice), d.printer,
                        copies.isValid() ? copies.toInt() : 1, d.text};
}

void FakeOfficeSuite::OpenOfficeDispose(const OfficeDocumentPtr& document)
{
    enter(QStringLiteral("OpenOfficeDispose"));
    // Closes without writing the file, unlike WordClose.
    open(document, kSuiteOpenOffice).open = false;
}

void FakeOfficeSuite::OpenOfficeStore(const OfficeDocumentPtr& document, const QString& url,
                                      const OfficePropertyList& props)
{
    enter(QStringLiteral("OpenOfficeStore"), {url, describe(props)});
    Document& d = open(document, kSuiteOpenOffice);
    writeText(localPath(url), d.text);
    // Only the last store's FilterName is kept, empty when absent; the document's own path stays
    // as it was.
    storeFilter = property(props, QStringLiteral("FilterName")).toString();
}

void FakeOfficeSuite::OpenOfficeInsertText(const OfficeDocumentPtr& document, const QString& s)
{
    enter(QStringLiteral("OpenOfficeInsertText"), {s});
    Document& d = open(document, kSuiteOpenOffice);
    d.text.insert(d.cursor, s);
    d.cursor += s.size();
}

void FakeOfficeSuite::OpenOfficeRelease()
{
    enter(QStringLiteral("OpenOfficeRelease"));
    // Only the started flag is cleared; loaded documents stay open.
    openOfficeStarted_ = false;
}

} // namespace velta
