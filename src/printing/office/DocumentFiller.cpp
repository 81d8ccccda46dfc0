/*
 * Fills office document templates: the stored template is written into a private temporary folder,
 * one copy is opened per query record in Word or OpenOffice through OfficeSuite, each copy's
 * "<<FIELD>>" placeholders are replaced, and the copies are then printed or closed.
 * FillOfficeDocuments drives the fill. On the OpenOffice side it fills .odt/.docx bytes itself
 * when it can; otherwise it opens copies and replaces text through the suite. The per-suite copy
 * lists are shared state between filling, printing and CloseOfficeSuites, and a closed copy leaves
 * a null slot. A run calls CloseOfficeSuites, starts a suite, then WriteStoredDocument and
 * FillOfficeDocuments, then prints or leaves the copies open.
 */
#include "printing/office/DocumentFiller.h"

#include "printing/NativeFiller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace velta {

namespace {
struct Texts {
    // Gives tr() the context velta::DocumentFiller for the messages of this file.
    Q_DECLARE_TR_FUNCTIONS(velta::DocumentFiller)
};

// No placeholder is replaced more often than this in one copy.
constexpr int kMaxReplacements = 10000;
} // namespace

DocumentFiller::DocumentFiller(OfficeSuite& suite) : suite_(suite) {}

DocumentFiller::~DocumentFiller() = default;

QString DocumentFiller::Placeholder(const QString& fieldName)
{
    // For example "nome" gives "<<NOME>>".
    return QStringLiteral("<<") + fieldName.toUpper() + QStringLiteral(">>");
}

QString DocumentFiller::TemporaryFolder()
{
    if (!folder_) {
        // QTemporaryDir fills in the XXXXXX and removes the folder when folder_ is destroyed.
        folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velta-docs-XXXXXX"));
        if (!folder_->isValid()) {
            // Dropping the invalid folder lets a later call try to create it again.
            folder_.reset();
            throw OfficeError(Texts::tr("Não foi possível criar a pasta temporária dos documentos."));
        }
    }
    return folder_->path();
}

QString DocumentFiller::StoredFileName(const QString& nomeArquivo)
{
    // Only the file's own name is used, whatever folders the stored name carries.
    QString name = nomeArquivo;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The last section after "/" is kept: "C:\modelos\carta.doc" gives "carta.doc", while
    // "modelos/" gives "" and throws.
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw OfficeError(Texts::tr("O nome do arquivo do modelo não é válido: \"%1\".").arg(nomeArquivo));
    return name;
}

QString DocumentFiller::WriteStoredDocument(const QByteArray& contents, const QString& nomeArquivo)
{
    const QString path = QDir(TemporaryFolder()).filePath(StoredFileName(nomeArquivo));
    QFile file(path);
    // A short write also counts as a failure, and the message carries the file's error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        throw OfficeError(Texts::tr("Não foi possível gravar o arquivo \"%1\": %2").arg(path, file.errorString()));
    return path;
}

void DocumentFiller::FillOfficeDocuments(const QString& fileName, const QString& suiteName,
                                         bool hidden, const QList<OfficeQueryRecords>& queries)
{
    // Any suite name other than kSuiteWord takes the OpenOffice path.
    const bool word = suiteName == QLatin1String(kSuiteWord);
    stopped_ = false;
    // copies refers to the chosen member list, so assigning it replaces that suite's list.
    QList<OfficeDocumentPtr>& copies = word ? wordCopies_ : openOfficeCopies_;
    (word ? wordCopiesMade_ : openOfficeCopiesMade_) = true;
    const auto open = [&](int index) {
        if (word)
            OpenWordCopy(fileName, index);
        else
            LoadOpenOfficeCopy(fileName, index, hidden);
    };

    // With no queries there is a single copy and no replacement at all.
    if (queries.isEmpty()) {
        copies = QList<OfficeDocumentPtr>(1);
        open(0);
        return;
    }

    // One list for the records of every query, numbered on from one query to the next.
    qsizetype total = 0;
    // Queries without a dataset add nothing: queries of 3 and 2 records give total 5 and copies 0
    // to 4.
    for (const OfficeQueryRecords& q : queries)
        total += q.hasDataset ? q.records.size() : 0;
    // The list is sized up front with null slots, which the open calls fill by index.
    copies = QList<OfficeDocumentPtr>(total);

    // .odt and .docx are filled here; the office only opens the filled copies.
    std::unique_ptr<NativeTemplate> native;
    // An unreadable file, an unknown format or a failing constructor leaves native null, and the
    // office then opens and fills the copies.
    if (!word && total > 0) {
        QFile stored(fileName);
        if (stored.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = stored.readAll();
            if (NativeFormatOf(bytes) != NativeFormat::None) {
                try {
                    native = std::make_unique<NativeTemplate>(bytes);
                } catch (const NativeFillError&) {
                    native.reset();  // the office reads what this filler cannot
                }
            }
        }
    }

    // copy is the index of the last copy started; -1 means none yet.
    int copy = -1;
    // goOn reports copy + 1 of total; on a false answer the list is cut to the copies made, e.g.
    // stopping after copy 1 keeps 2 slots.
    const auto goOn = [&] {
        if (!copyProgress || copyProgress(copy + 1, int(total)))
            return true;
        stopped_ = true;
        copies.resize(copy + 1);
        return false;
    };
    // This first call reports 0 done before anything is opened.
    if (!goOn())
        return;
    for (const OfficeQueryRecords& q : queries) {
        if (!q.hasDataset)
            continue;
        for (const OfficeRecord& record : q.records) {
            // From the second record on, progress is reported before each copy, that is after the
            // previous copy was filled.
            if (copy >= 0 && !goOn())
                return;
            ++copy;
            if (native) {
                // Each copy in a folder of its own keeps the stored file's name.
                const QString folder = QDir(TemporaryFolder()).filePath(QStringLiteral("copias/%1").arg(copy + 1));
                const QString path = QDir(folder).filePath(QFileInfo(fileName).fileName());
                if (!QDir().mkpath(folder))
                    throw OfficeError(Texts::tr("Não foi possível criar a pasta \"%1\".").arg(folder));
                try {
                    native->FillTo(record, path);
                } catch (const NativeFillError& e) {
                    // Native failures become OfficeError so that callers catch one type; the
                    // copies made so far stay.
                    throw OfficeError(QString::fromUtf8(e.what()));
                }
                LoadOpenOfficeCopy(path, copy, hidden);
            } else {
                open(copy);
                if (word) {
                    for (const OfficeField& field : record)
                        replaceWord(copies[copy], Placeholder(field.name), field.text);
                } else {
                    FillOpenOfficeCopy(copies[copy], record);
                }
            }
        }
    }
    // The final report tells total of total; a false answer here changes no slots and only sets
    // Stopped.
    if (copy >= 0)
        goOn();
}

QString DocumentFiller::NormalisedValue(const QString& value)
{
    if (!value.contains(QLatin1Char('\r')))
        return value;
    QString out = value;
    // CR+LF is handled first so that it yields one line feed, not two: "a\r\nb\rc" becomes
    // "a\nb\nc".
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

void DocumentFiller::FillOpenOfficeCopy(const OfficeDocumentPtr& copy, const OfficeRecord& record)
{
    // One value holding "<<" is enough to switch to the two-pass marking below.
    bool quoting = false;
    for (const OfficeField& field : record)
        quoting = quoting || field.text.contains(QStringLiteral("<<"));
    if (!quoting) {
        for (const OfficeField& field : record)
            replaceOpenOffice(copy, Placeholder(field.name), NormalisedValue(field.text));
        return;
    }
    // A value holds "<<": a later field's search would find a placeholder inside it. Every
    // placeholder is marked first, then the marks are replaced by the values.
    QString stem = QString(QChar(0xE000)) + QStringLiteral("VELTA");
    for (const OfficeField& field : record)
        while (field.text.contains(stem))
            stem += QChar(0xE002);
    // Each mark ends in U+E001, so mark 1 is never a prefix of mark 10.
    for (qsizetype i = 0; i < record.size(); ++i)
        replaceOpenOffice(copy, Placeholder(record[i].name), stem + QString::number(i) + QChar(0xE001));
    for (qsizetype i = 0; i < record.size(); ++i)
        replaceOpenOffice(copy, stem + QString::number(i) + QChar(0xE001), NormalisedValue(record[i].text));
}

void DocumentFiller::replaceWord(const OfficeDocumentPtr& copy, const QString& placeholder,
                                 const QString& value)
{
    const auto replaceAll = [&](const QString& text, const QString& with) {
        // WordReplace is called again while it answers true, at most kMaxReplacements times per
        // text.
        for (int i = 0; i < kMaxReplacements && suite_.WordReplace(copy, text, with); ++i) {
        }
    };
    // The check ignores case, so "<<Nome>>" inside a value also takes the marker path.
    if (!value.contains(placeholder, Qt::CaseInsensitive)) {
        replaceAll(placeholder, value);
        return;
    }
    // Word searches the whole copy again after each replacement, so it would find the
    // placeholder inside the value: mark the places first, then put the value in.
    QString marker = QString(QChar(0xE000)) + QStringLiteral("VELTA") + QChar(0xE001);
    while (value.contains(marker))
        marker += QChar(0xE002);
    replaceAll(placeholder, marker);
    replaceAll(marker, value);
}

// The loop is bounded by kMaxReplacements.
void DocumentFiller::replaceOpenOffice(const OfficeDocumentPtr& copy, const QString& placeholder,
                                       const QString& value)
{
    // One call replaces every occurrence; it is repeated only while the suite answers -1.
    for (int i = 0; i < kMaxReplacements && suite_.OpenOfficeReplace(copy, placeholder, value) == -1; ++i) {
    }
}

void DocumentFiller::OpenWordCopy(const QString& fileName, int index)
{
    // Copy 0 has no previous copy to save.
    if (index > 0) {
        // Saving the previous copy under another name frees the stored file for this one.
        try {
            // With fileName "x.doc" and index 2, copy 1 is saved as "x.doc1.doc"; value() yields a
            // null pointer for a missing slot.
            suite_.WordSaveAs(wordCopies_.value(index - 1),
                              fileName + QString::number(index - 1) + QStringLiteral(".doc"));
        } catch (const OfficeError&) {
        }
    }
    OfficeDocumentPtr document = suite_.WordOpen(fileName);
    // The list grows when the index lies beyond it, and slots in between stay null.
    if (index >= wordCopies_.size())
        wordCopies_.resize(index + 1);
    wordCopies_[index] = document;
}

void DocumentFiller::LoadOpenOfficeCopy(const QString& fileName, int index, bool hidden)
{
    // The Hidden property is passed only for hidden loads; otherwise the property list is empty.
    const OfficePropertyList props =
        hidden ? OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true) : OfficePropertyList{};
    OfficeDocumentPtr document = suite_.OpenOfficeLoad(OfficeFileUrl(fileName), props);
    if (index >= openOfficeCopies_.size())
        openOfficeCopies_.resize(index + 1);
    openOfficeCopies_[index] = document;
}

void DocumentFiller::waitForQueue(const QString& device, int copy, int copies,
                                  const PrintQueueWait& wait)
{
    // An injected sleep lets the screen keep painting; without one the thread blocks.
    const auto sleep = [&](int ms) {
        if (wait.sleep)
            wait.sleep(ms);
        else
            QThread::msleep(static_cast<unsigned long>(ms));
    };
    // A step of zero or less falls back to 500 ms.
    const int step = wait.stepMs > 0 ? wait.stepMs : 500;
    int waited = 0;
    // One step is always slept before the queue is counted. With 500 and 120000, a copy waits at
    // most 240 steps.
    sleep(step);
    waited += step;
    while (waited < wait.maxWaitMs && wait.count && wait.count(device) > 0) {
        if (wait.progress && !wait.progress(copy, copies, waited))
            return;
        sleep(step);
        waited += step;
    }
}

void DocumentFiller::PrintWordCopies(const QString& device, int copies, const PrintQueueWait& wait)
{
    // Any OfficeError ends the whole loop, and the copies not yet reached stay open.
    try {
        suite_.WordSetPrinter(device);
        const int n = static_cast<int>(wordCopies_.size());
        for (int i = 0; i < n; ++i) {
            if (!wordCopies_[i])
                continue;
            suite_.WordPrint(wordCopies_[i], copies);
            // n counts null slots too, so the progress total is the list length.
            waitForQueue(device, i, n, wait);
            try {
                // A failing close is ignored, and the slot is cleared either way.
                suite_.WordClose(wordCopies_[i]);
            } catch (const OfficeError&) {
            }
            wordCopies_[i].reset();
        }
    } catch (const OfficeError&) {
    }
}

QStringList DocumentFiller::PrintOpenOfficeCopies(const QString& device, int copies,
                                                  const PrintQueueWait& wait)
{
    const OfficePropertyList printer = OfficeSuite::OpenOfficeProperty(QStringLiteral("Name"), device);
    // A copy count below 1 is sent as 1.
    const OfficePropertyList count =
        OfficeSuite::OpenOfficeProperty(QStringLiteral("CopyCount"), copies < 1 ? 1 : copies);
    QStringList failures;
    const int n = static_cast<int>(openOfficeCopies_.size());
    for (int i = 0; i < n; ++i) {
        if (!openOfficeCopies_[i])
            continue;
        try {
            suite_.OpenOfficeSetPrinter(openOfficeCopies_[i], printer);
            suite_.OpenOfficePrint(openOfficeCopies_[i], count);
            waitForQueue(device, i, n, wait);
        } catch (const OfficeError& e) {
            // The failure is recorded and the loop goes on with the next copy.
            failures << QString::fromStdString(e.what());
        }
    }
    return failures;
}

void DocumentFiller::CloseOfficeSuites()
{
    // WordQuit is attempted only when Word was started.
    if (suite_.WordStarted()) {
        try {
            suite_.WordQuit();
        } catch (const OfficeError&) {
        }
    }
    wordCopies_.clear();
    wordCopiesMade_ = false;
    // Each dispose failure is ignored, and every slot is cleared before the list is emptied.
    for (OfficeDocumentPtr& copy : openOfficeCopies_) {
        if (copy) {
            try {
                suite_.OpenOfficeDispose(copy);
            } catch (const OfficeError&) {
            }
        }
        copy.reset();
    }
    openOfficeCopies_.clear();
    openOfficeCopiesMade_ = false;
    try {
        // A failure to release is ignored like the steps before it.
        suite_.OpenOfficeRelease();
    } catch (const OfficeError&) {
    }
}

} // namespace velta
