#pragma once
// Filling a document template: one copy of the stored document per record of the template's
// top-level queries, every placeholder "<<FIELD>>" replaced by the record's value, then either
// left open for the user or printed and closed. Works on either suite through OfficeSuite; the
// printing screen supplies the records, the print dialog's choices and the messages.
//
// A run on the printing screen goes:
//   filler.CloseOfficeSuites();
//   suite.WordStart() / suite.OpenOfficeStart()            (failure: "Não foi possível iniciar ...")
//   prepare the queries and read their records
//   path = filler.WriteStoredDocument(MODELO, NOME_ARQUIVO)
//   filler.FillOfficeDocuments(path, suiteName, hidden, queries)
//   Word: suite.WordSetVisible(!hidden)
//   print run: filler.PrintWordCopies / PrintOpenOfficeCopies, later CloseOfficeSuites
//
// Rules kept here:
// - several top-level queries give one list of copies, numbered on from one query to the next;
// - the stored file is written under the base name of NOME_ARQUIVO only (no folders, no "..")
//   in a private temporary folder;
// - replacing is bounded: a value that holds its own placeholder is put in once per occurrence;
// - the wait for the print queue has an upper bound and reports progress.
#include "printing/office/OfficeSuite.h"
#include "printing/office/PrintQueue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace velta {

// One field of a record: its name (any case) and its value in the dataset's standard text
// form; a null value is an empty text.
struct OfficeField {
    QString name;
    QString text;
};
using OfficeRecord = QList<OfficeField>;

// The records of one top-level query, in the dataset's order.
struct OfficeQueryRecords {
    QString name;              // the query's NOME
    bool hasDataset = true;    // false: the query has no dataset and is passed over
    QList<OfficeRecord> records;
};

// How the print loop waits for the printer's queue.
struct PrintQueueWait {
    PrintJobCounter count = CountPrintJobs;
    // Blocks for the given milliseconds; the screen keeps itself painted meanwhile.
    std::function<void(int ms)> sleep;
    // Told which copy is waiting (from 0), of how many, and how long it has waited; answers
    // false to stop waiting for that copy.
    std::function<bool(int copy, int copies, int waitedMs)> progress;
    int stepMs = 500;
    int maxWaitMs = 120000;    // per copy
};

class DocumentFiller {
public:
    explicit DocumentFiller(OfficeSuite& suite);
    ~DocumentFiller();

    // Placeholder of a field: "<<" + name in upper case + ">>".
    static QString Placeholder(const QString& fieldName);

    // The private temporary folder of this filler (made on first use, removed with it).
    QString TemporaryFolder();

    // The file's own name of a stored NOME_ARQUIVO, whatever folders it carries ("\\" or
    // "/"). Throws OfficeError when that leaves no name ("", ".", "..").
    static QString StoredFileName(const QString& nomeArquivo);

    // Writes the stored document into the temporary folder under the base name of
    // nomeArquivo and returns its path. Throws OfficeError when the name is empty or names no
    // file, or the file cannot be written (for example when another program holds it).
    QString WriteStoredDocument(const QByteArray& contents, const QString& nomeArquivo);

    // Opens the copies of fileName in the suite ("WORD" or "OPENOFFICE") and fills them.
    // No query at all: one copy, placeholders untouched. Otherwise one copy per record of the
    // queries that have a dataset; none when they have no records. hidden: OpenOffice loads
    // the copies hidden (a print run). Throws on the first failure; copies made so far stay.
    // On the OpenOffice side an .odt/.docx file is filled without the office, each copy into a
    // folder of its own under the file's own name, and the suite only opens the filled copies.
    void FillOfficeDocuments(const QString& fileName, const QString& suiteName, bool hidden,
                             const QList<OfficeQueryRecords>& queries);
    // Told how many copies of how many are filled, before the first (0) and after each one;
    // answering false stops the fill there: the copies made so far stay, the copy list ends
    // with them and Stopped() is true until the next fill.
    std::function<bool(int done, int total)> copyProgress;
    bool Stopped() const { return stopped_; }


    // Replaces every placeholder of an open OpenOffice copy with the record's values (the
    // office path, for .doc and .rtf templates). A value is never searched again for
    // placeholders; its line breaks become line feeds (CR+LF and CR included).
    void FillOpenOfficeCopy(const OfficeDocumentPtr& copy, const OfficeRecord& record);
    // A value as the office is given it: CR+LF and a lone CR become a line feed.
    static QString NormalisedValue(const QString& value);

    // Copy Index: Word saves copy Index - 1 under fileName + (Index - 1) + ".doc" (a failure
    // is ignored), then opens fileName; OpenOffice loads fileName into a new window.
    void OpenWordCopy(const QString& fileName, int index);
    void LoadOpenOfficeCopy(const QString& fileName, int index, bool hidden);

    // The copy lists; a place is empty (null) once its copy was closed. The list exists once
    // a fill has begun (WordCopiesMade / OpenOfficeCopiesMade), even when it is empty.
    const QList<OfficeDocumentPtr>& WordCopies() const { return wordCopies_; }
    const QList<OfficeDocumentPtr>& OpenOfficeCopies() const { return openOfficeCopies_; }
    bool WordCopiesMade() const { return wordCopiesMade_; }
    bool OpenOfficeCopiesMade() const { return openOfficeCopiesMade_; }

    // Prints every Word copy on device, copies each, waiting for the queue after each one, and
    // closes it with saving. Stops silently at the first failure.
    void PrintWordCopies(const QString& device, int copies, const PrintQueueWait& wait);
    // Prints every OpenOffice copy on device, copies each (at least 1), waiting for the queue
    // after each one. A failing copy is passed over; the messages of the failures are
    // returned (an unknown printer fails every copy). The copies stay open.
    QStringList PrintOpenOfficeCopies(const QString& device, int copies, const PrintQueueWait& wait);

    // Ends both suites' use, each step ignoring its own failure: Word quits without saving,
    // OpenOffice copies are closed, the OpenOffice objects are dropped (the office keeps
    // running for the next run).
    void CloseOfficeSuites();

private:
    void replaceWord(const OfficeDocumentPtr& copy, const QString& placeholder, const QString& value);
    void replaceOpenOffice(const OfficeDocumentPtr& copy, const QString& placeholder,
                           const QString& value);
    void waitForQueue(const QString& device, int copy, int copies, const PrintQueueWait& wait);

    OfficeSuite& suite_;
    std::unique_ptr<QTemporaryDir> folder_;
    QList<OfficeDocumentPtr> wordCopies_;
    QList<OfficeDocumentPtr> openOfficeCopies_;
    bool wordCopiesMade_ = false;
    bool openOfficeCopiesMade_ = false;
    bool stopped_ = false;
};

} // namespace velta
