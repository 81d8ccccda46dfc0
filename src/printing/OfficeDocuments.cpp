/*
 * Runs the office-document work of the printing screen and of runs without screens.
 * ShowOfficeDocument and PrintOfficeDocument install the caller's OfficeRun for their duration
 * through RunScope, pick the installed suite, prepare the template's queries, write the stored
 * template to disk and hand the records from TopLevelRecords to the DocumentFiller; print runs
 * then ask for a printer and print the copies while waiting on the printer queue. One lazily made
 * module-wide instance backs the screen's dispatch. WriteOfficeDocuments writes one file per
 * record: it fills .odt/.docx templates itself and starts the office only to convert or to fill
 * other formats.
 */
#include "printing/OfficeDocuments.h"

#include "printing/NativeFiller.h"

#include "db/ClientDataSet.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "db/Query.h"
#include "framework/DialogService.h"
#include "framework/print/CF_Print_Form7.h"
#include "session/Statements.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace velta {

namespace {

// Gives the free functions below a tr() whose context is "velta::OfficeDocuments", the same
// context as the QT_TRANSLATE_NOOP marks, so Texts::tr(kCheckInstalled) finds their translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(velta::OfficeDocuments)
};

QString warningTitle()
{
    return Texts::tr(".:: Advertência ::.");
}

void warn(const QString& text)
{
    ShowMessage(text, warningTitle(), QMessageBox::Warning);
}

void processConcluded()
{
    ShowMessage(Texts::tr("Processo Concluído!"), Texts::tr(".:: Aviso ::."), QMessageBox::Information);
}

// Answers "NENHUM" after telling the user; otherwise the suite to use.
QString chooseSuite(OfficeSuite& suite)
{
    // Only the kSuiteNone answer shows a message; callers compare the returned name with
    // kSuiteNone and stop, so they must not warn again.
    const QString name = DetectOfficeSuite(suite);
    if (name == QLatin1String(kSuiteNone))
        ShowMessage(Texts::tr("Não existe nenhum Software necessário para visualizar o documento!")
                        + QLatin1Char('\r')
                        + Texts::tr("Verifique a instalação do Microsoft Office ou OpenOffice"),
                    warningTitle(), QMessageBox::Critical);
    return name;
}

// These are only marked for translation here; twoLines translates them when a message is built, so
// the language in force at that moment is used.
const char* const kCheckInstalled = QT_TRANSLATE_NOOP("velta::OfficeDocuments",
                                                      "Verifique se este software está instalado!");
const char* const kCheckTemplate = QT_TRANSLATE_NOOP(
    "velta::OfficeDocuments",
    "Verifique se existe layout do modelo cadastrado ou se o mesmo não está sendo visualizado!");

// A first line and its advice, on two lines as the message boxes show them.
QString twoLines(const QString& first, const char* advice)
{
    return first + QStringLiteral("\r\n") + Texts::tr(advice);
}

// Blocks for ms milliseconds while the screen keeps handling its events.
void sleepKeepingEventsFlowing(int ms)
{
    // The wait is cut into slices of at most 20 ms of sleeping between event passes. For example,
    // ms = 50 handles events, sleeps 20, handles events, sleeps 20, and so on until the deadline.
    // The max with 1 keeps the processEvents time limit positive as the deadline runs out.
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        QCoreApplication::processEvents(QEventLoop::AllEvents, left);
        QThread::msleep(static_cast<unsigned long>(std::min(left, 20)));
    }
}

} // namespace

// suite_ is declared before filler_, so it is set before filler_ binds a reference to *suite_.
// When no suite is passed, the default one is created in its place. The default hooks capture
// this, so they must not outlive the object.
OfficeDocuments::OfficeDocuments(std::unique_ptr<OfficeSuite> suite, QObject* parent)
    : QObject(parent), suite_(suite ? std::move(suite) : CreateOfficeSuite()), filler_(*suite_)
{
    printDialog = [this](OfficePrintChoice& choice) { return defaultPrintDialog(choice); };
    queueWait.sleep = sleepKeepingEventsFlowing;
    queueWait.progress = [this](int copy, int copies, int waitedMs) {
        return queueProgress(copy, copies, waitedMs);
    };
}

OfficeDocuments::~OfficeDocuments()
{
    // progress_ is a QPointer, and the dialog's parent window may already have deleted it; data()
    // is then null and the delete does nothing.
    CloseOfficeSuites();
    delete progress_.data();
}

OfficeRun& OfficeDocuments::run() const
{
    // Every run step reaches the preparation, row and panel through this, so calling one outside
    // ShowOfficeDocument or PrintOfficeDocument throws instead of reading a null run.
    if (!run_)
        throw std::logic_error("office document step called outside a run");
    return *run_;
}

bool OfficeDocuments::IsPrintButton(const QObject* Sender)
{
    return Sender && Sender->objectName() == QLatin1String("B_Imprime");
}

bool OfficeDocuments::defaultPrintDialog(OfficePrintChoice& choice)
{
    QPrinter* printer = nullptr;
    // The run's own print dialog wins. Without one, a QPrinter of this object is made once and
    // kept, so the printer chosen in one run is offered again in the next.
    if (run_ && run_->printDialog) {
        if (!run_->printDialog->Execute())
            return false;
        printer = &run_->printDialog->Printer();
    } else {
        if (!printer_)
            printer_ = std::make_unique<QPrinter>();
        printer = printer_.get();
        if (!PrintDialog(*printer))
            return false;
    }
    choice.printer = printer->printerName();
    choice.copies = printer->copyCount();
    return true;
}

bool OfficeDocuments::queueProgress(int copy, int copies, int waitedMs)
{
    // With no QApplication (a console run) nothing can be shown, so the answer is always to keep
    // waiting.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    if (!progress_) {
        progress_ = new QProgressDialog(QApplication::activeWindow());
        progress_->setObjectName(QStringLiteral("PD_FilaImpressao"));
        progress_->setWindowTitle(Texts::tr(".:: Aviso ::."));
        progress_->setCancelButtonText(Texts::tr("Não aguardar"));
        progress_->setMinimumDuration(0);
        // With auto reset and auto close off, reaching the last copy does not hide the dialog;
        // endProgress or a cancel hides it.
        progress_->setAutoReset(false);
        progress_->setAutoClose(false);
    }
    progress_->setRange(0, copies);
    progress_->setValue(copy);
    // The label counts copies from 1 and whole seconds: copy 0 of 3 after 2500 ms reads "cópia 1
    // de 3 (2 s)".
    progress_->setLabelText(Texts::tr("Aguardando a impressora: cópia %1 de %2 (%3 s)...")
                                .arg(copy + 1)
                                .arg(copies)
                                .arg(waitedMs / 1000));
    progress_->show();
    // A cancel is reported once: the reset clears it and hides the dialog, and false tells the
    // print loop to stop waiting.
    if (progress_->wasCanceled()) {
        progress_->reset();
        return false;
    }
    return true;
}

void OfficeDocuments::endProgress()
{
    if (progress_)
        progress_->reset();
}

// ---- the runs ------------------------------------------------------------------------------

namespace {
// Gives the steps of a run its context for the length of the run.
class RunScope {
public:
    // Keeps the slot's earlier value and puts it back on exit, exceptions included, so an outer
    // run's context comes back after a nested one and run_ is null again after a top-level run.
    RunScope(OfficeRun*& slot, OfficeRun& run) : slot_(slot), previous_(slot) { slot = &run; }
    ~RunScope() { slot_ = previous_; }

private:
    OfficeRun*& slot_;
    OfficeRun* previous_;
};
} // namespace

void OfficeDocuments::ShowOfficeDocument(QObject* Sender, double TemplateId, OfficeRun& run)
{
    const RunScope scope(run_, run);
    const QString suite = chooseSuite(*suite_);
    if (suite == QLatin1String(kSuiteNone))
        return;
    if (suite == QLatin1String(kSuiteWord))
        PrepareWordDocuments(Sender, TemplateId);
    else
        PrepareOpenOfficeDocuments(Sender, TemplateId);
    // When the filler was stopped, the user ended the run, so no completion message is shown.
    if (!filler_.Stopped())
        processConcluded();
}

void OfficeDocuments::PrintOfficeDocument(QObject* Sender, double TemplateId, OfficeRun& run)
{
    const RunScope scope(run_, run);
    const QString suite = chooseSuite(*suite_);
    if (suite == QLatin1String(kSuiteNone))
        return;
    if (suite == QLatin1String(kSuiteWord))
        PrintWordDocuments(Sender, TemplateId);
    else
        PrintOpenOfficeDocuments(Sender, TemplateId);
    CloseOfficeSuites();
}

void OfficeDocuments::prepareQueries(double TemplateId)
{
    QueryPreparation& prep = run().preparation;
    // Stale datasources of the template are removed before the "D" datasources are made again, and
    // parameter values from the run's panel are applied only after they exist.
    prep.RemoveQueryDataSources(TemplateId);
    prep.CreateQueryDataSources(QStringLiteral("D"), TemplateId);
    prep.ApplyParameterValues(QStringLiteral("D"), TemplateId, run().panel);
}

void OfficeDocuments::PrepareWordDocuments(QObject* Sender, double TemplateId)
{
    try {
        // Failing to start Word gets its own warning and ends the step. Any later failure
        // (queries, writing or filling the template) falls to the outer catch and its template
        // warning. The document is left visible only for the "B_Visualiza" button.
        CloseOfficeSuites();
        try {
            suite_->WordStart();
        } catch (...) {
            warn(twoLines(Texts::tr("Não foi possível iniciar o Microsoft Word."), kCheckInstalled));
            return;
        }
        prepareQueries(TemplateId);
        const QString path = filler_.WriteStoredDocument(run().row.Modelo(), run().row.NomeArquivo());
        FillOfficeDocuments(path, QLatin1String(kSuiteWord), Sender, TemplateId);
        suite_->WordSetVisible(Sender && Sender->objectName() == QLatin1String("B_Visualiza"));
    } catch (...) {
        warn(twoLines(Texts::tr("Não foi possível acessar o modelo do Microsoft Word."), kCheckTemplate));
    }
}

void OfficeDocuments::PrepareOpenOfficeDocuments(QObject* Sender, double TemplateId)
{
    // The run's progress is lent to the filler only for this step; the guard clears it on every
    // exit, exceptions included, so no callback outlives the run.
    filler_.copyProgress = run().progress;
    const auto forget = qScopeGuard([this] { filler_.copyProgress = nullptr; });
    try {
        CloseOfficeSuites();
        // The records first: a query that fails, or returns no rows, needs no office.
        prepareQueries(TemplateId);
        const QList<OfficeQueryRecords> queries = TopLevelRecords(run().preparation, TemplateId);
        // No queries means one copy of the document as stored. Otherwise only queries with a
        // dataset count: one query of 3 rows plus one without a dataset gives 3. With 0 copies the
        // filler gets an empty path and the office is never started.
        qsizetype copies = queries.isEmpty() ? 1 : 0;
        for (const OfficeQueryRecords& q : queries)
            copies += q.hasDataset ? q.records.size() : 0;
        if (copies == 0) {
            filler_.FillOfficeDocuments({}, QLatin1String(kSuiteOpenOffice), IsPrintButton(Sender), queries);
            return;
        }
        try {
            // A failed start warns but does not return on its own; the OpenOfficeStarted check
            // below is what ends the step, and it also covers a start that threw nothing yet left
            // no office running.
            suite_->OpenOfficeStart();
        } catch (...) {
            warn(twoLines(Texts::tr("Não foi possível iniciar o OpenOffice."), kCheckInstalled));
        }
        if (!suite_->OpenOfficeStarted())
            return;
        QString path = filler_.WriteStoredDocument(run().row.Modelo(), run().row.NomeArquivo());
        // Backslashes are turned into forward slashes before the path reaches the filler.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        filler_.FillOfficeDocuments(path, QLatin1String(kSuiteOpenOffice), IsPrintButton(Sender), queries);
    } catch (...) {
        warn(twoLines(Texts::tr("Não foi possível acessar o modelo do OpenOffice."), kCheckTemplate));
    }
}

void OfficeDocuments::PrintWordDocuments(QObject* Sender, double TemplateId)
{
    PrepareWordDocuments(Sender, TemplateId);
    try {
        OfficePrintChoice choice;
        // The conditions short-circuit, so the print dialog is shown only when copies exist and
        // the filling was not stopped.
        if (!filler_.WordCopiesMade() || filler_.Stopped() || !printDialog || !printDialog(choice))
            return;
        filler_.PrintWordCopies(choice.printer, choice.copies, queueWait);
        endProgress();
        processConcluded();
    } catch (...) {
    }
}

void OfficeDocuments::PrintOpenOfficeDocuments(QObject* Sender, double TemplateId)
{
    PrepareOpenOfficeDocuments(Sender, TemplateId);
    try {
        OfficePrintChoice choice;
        if (!filler_.OpenOfficeCopiesMade() || filler_.Stopped() || !printDialog || !printDialog(choice))
            return;
        // A copy that fails to print is passed over; the next one is printed.
        filler_.PrintOpenOfficeCopies(choice.printer, choice.copies, queueWait);
        endProgress();
        processConcluded();
    } catch (...) {
    }
}

void OfficeDocuments::FillOfficeDocuments(const QString& FileName, const QString& Suite,
                                           QObject* Sender, double TemplateId)
{
    filler_.copyProgress = run().progress;
    const auto forget = qScopeGuard([this] { filler_.copyProgress = nullptr; });
    filler_.FillOfficeDocuments(FileName, Suite, IsPrintButton(Sender),
                                TopLevelRecords(run().preparation, TemplateId));
}

void OfficeDocuments::CloseOfficeSuites()
{
    filler_.CloseOfficeSuites();
}

QList<OfficeQueryRecords> OfficeDocuments::TopLevelRecords(QueryPreparation& preparation,
                                                            double TemplateId)
{
    db::Connection& conn = preparation.connection();
    QStringList names;
    {
        // The names are read in their own block, so this query is closed before any of the named
        // datasets are opened or moved.
        db::Query q(conn, sqlOf(Stmt::OfficeTopLevelQueries, conn));
        q.bind(QStringLiteral("ID_MODELO_DOCUMENTO"), TemplateId);
        q.Open();
        while (q.next())
            names << q.value(0).toString();
    }
    QList<OfficeQueryRecords> queries;
    for (const QString& name : names) {
        // A name without a prepared dataset is still listed, with hasDataset false and no records;
        // the callers leave it out of the copy count.
        OfficeQueryRecords query{name, false, {}};
        if (db::SimpleDataSet* ds = preparation.findDataSet(name)) {
            query.hasDataset = true;
            // Opening and moving run the after-scroll handling, so the details follow.
            if (!ds->Active())
                openNamingQuery(*ds, name);
            // One record per row, each field as its name and its value as text, in the dataset's
            // field order.
            for (ds->First(); !ds->Eof(); ds->Next()) {
                OfficeRecord record;
                record.reserve(ds->FieldCount());
                for (int i = 0; i < ds->FieldCount(); ++i) {
                    const db::Field& field = ds->FieldAt(i);
                    record.append({field.FieldName(), field.AsString()});
                }
                query.records.append(record);
            }
        }
        queries.append(query);
    }
    return queries;
}

// ---- the module's office documents -----------------------------------------------------------

namespace {
// A function-local static: empty until ModuleOfficeDocuments first asks for it, and empty again
// after ReleaseOfficeDocuments, when the next use makes a new instance.
std::unique_ptr<OfficeDocuments>& moduleDocuments()
{
    static std::unique_ptr<OfficeDocuments> documents;
    return documents;
}
} // namespace

OfficeDocuments& ModuleOfficeDocuments()
{
    std::unique_ptr<OfficeDocuments>& documents = moduleDocuments();
    if (!documents)
        documents = std::make_unique<OfficeDocuments>();
    return *documents;
}

OfficeDocumentDispatch OfficeDocumentsDispatch()
{
    OfficeDocumentDispatch dispatch;
    dispatch.show = [](double TemplateId, QObject* Sender, OfficeRun& run) {
        ModuleOfficeDocuments().ShowOfficeDocument(Sender, TemplateId, run);
    };
    dispatch.print = [](double TemplateId, QObject* Sender, OfficeRun& run) {
        ModuleOfficeDocuments().PrintOfficeDocument(Sender, TemplateId, run);
    };
    // Unlike show and print, closing does not create the instance: with none there is nothing open
    // to close.
    dispatch.closeSuites = [] {
        if (moduleDocuments())
            moduleDocuments()->CloseOfficeSuites();
    };
    return dispatch;
}

void ReleaseOfficeDocuments()
{
    moduleDocuments().reset();
}

// ---- without screens -----------------------------------------------------------------------

namespace {

struct OutputFormat {
    const char* suffix;
    const char* filter;
};
// Each output suffix with the office filter name used to store it. The first entry, odt, is the
// fallback when no format can be told.
constexpr OutputFormat kFormats[] = {{"odt", "writer8"},
                                     {"docx", "MS Word 2007 XML"},
                                     {"doc", "MS Word 97"},
                                     {"pdf", "writer_pdf_Export"}};

// Matches without regard to case and answers nullptr for an unknown suffix.
const OutputFormat* formatOf(const QString& suffix)
{
    for (const OutputFormat& f : kFormats)
        if (suffix.compare(QLatin1String(f.suffix), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

} // namespace

QStringList WriteOfficeDocuments(HeadlessDocumentJob& job)
{
    // The id is printed with no decimals, so a template id of 12.0 appears as "12" in messages.
    const QString id = QString::number(job.templateId, 'f', 0);
    const auto failed = [&](const QString& what) {
        return RunError(QStringLiteral("template %1 (\"%2\") failed: %3")
                            .arg(id, job.row.Descricao(), what));
    };

    const QByteArray stored = job.row.Modelo();
    const NativeFormat nativeFormat = NativeFormatOf(stored);
    const OutputFormat* format = nullptr;
    // With no requested format: a native template keeps its own suffix. Otherwise the stored file
    // name's suffix is used when it is a known one, and odt when it is not; a stored "carta.rtf"
    // gives formatOf("rtf") == nullptr and so odt.
    if (job.request.format.isEmpty()) {
        format = nativeFormat != NativeFormat::None ? formatOf(NativeSuffix(nativeFormat))
                                                    : formatOf(QFileInfo(job.row.NomeArquivo()).suffix());
        if (!format)
            format = &kFormats[0];
    } else if (!(format = formatOf(job.request.format))) {
        throw RunError(QStringLiteral("unknown document format '%1' (odt, docx, doc or pdf)")
                           .arg(job.request.format));
    }
    if (job.request.output.isEmpty())
        throw RunError(QStringLiteral("the output of a document template is a folder (--output DIR)"));
    const QDir folder(job.request.output);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder.absolutePath()))
        throw RunError(QStringLiteral("cannot make the folder %1").arg(job.request.output));

    // The records first: a failing query, or one without rows, starts no office.
    QList<OfficeQueryRecords> queries;
    try {
        job.preparation.RemoveQueryDataSources(job.templateId);
        job.preparation.CreateQueryDataSources(QStringLiteral("D"), job.templateId);
        job.preparation.ApplyParameterValues(QStringLiteral("D"), job.templateId, job.panel);
        queries = OfficeDocuments::TopLevelRecords(job.preparation, job.templateId);
    } catch (const std::exception& e) {
        throw failed(exceptionText(e));
    }
    // No query at all: one copy, as stored.
    QList<std::optional<OfficeRecord>> records;
    // A nullopt record stands for one unfilled copy of the stored document.
    if (queries.isEmpty())
        records.append(std::nullopt);
    for (const OfficeQueryRecords& q : queries)
        if (q.hasDataset)
            for (const OfficeRecord& r : q.records)
                records.append(r);
    // This is reached only when there were queries but none had a dataset with rows.
    if (records.isEmpty())
        throw RunError(QStringLiteral("template %1 (\"%2\"): the query returned no rows; no document was written")
                           .arg(id, job.row.Descricao()));

    std::unique_ptr<NativeTemplate> native;
    if (nativeFormat != NativeFormat::None) {
        try {
            // A package NativeTemplate cannot read falls back to the office path: native stays
            // null and every copy is filled and stored by the office.
            native = std::make_unique<NativeTemplate>(stored);
        } catch (const NativeFillError&) {
            native.reset();  // the office reads what this filler cannot
        }
    }
    // Only when the template is read here and the output is in its own format can the office be
    // skipped.
    const bool sameFormat = native && QLatin1String(format->suffix) == NativeSuffix(nativeFormat);

    std::unique_ptr<OfficeSuite> suite;
    std::unique_ptr<DocumentFiller> filler;
    QString storedPath;
    const OfficePropertyList hidden = OfficeSuite::OpenOfficeProperty(QStringLiteral("Hidden"), true);
    const OfficePropertyList filter = OfficeSuite::OpenOfficeProperty(
        QStringLiteral("FilterName"), QString::fromLatin1(format->filter));
    // Starts the office at most once per call; a start failure becomes a RunError, which the copy
    // loop passes through unchanged.
    const auto startSuite = [&] {
        if (suite)
            return;
        suite = CreateOfficeSuite();
        try {
            suite->OpenOfficeStart();
        } catch (const std::exception& e) {
            throw RunError(QStringLiteral("no office suite is available: this document is converted "
                                          "or filled by LibreOffice, which could not be started (%1)")
                               .arg(exceptionText(e)));
        }
        filler = std::make_unique<DocumentFiller>(*suite);
    };
    // Stores one copy loaded in the office under file, and closes it.
    const auto storeFromOffice = [&](const QString& source, const std::optional<OfficeRecord>& record,
                                     const QString& file) {
        // The loaded copy is disposed on failure too; an OfficeError from that dispose is dropped
        // so the first error is the one rethrown.
        OfficeDocumentPtr copy = suite->OpenOfficeLoad(OfficeFileUrl(source), hidden);
        try {
            if (record)
                filler->FillOpenOfficeCopy(copy, *record);
            suite->OpenOfficeStore(copy, OfficeFileUrl(file), filter);
        } catch (...) {
            try {
                suite->OpenOfficeDispose(copy);
            } catch (const OfficeError&) {
            }
            throw;
        }
        suite->OpenOfficeDispose(copy);
    };

    // The office is needed for every copy unless the template is filled here in its own format.
    if (!sameFormat)
        startSuite();

    QStringList files;
    const int total = int(records.size());
    // The record number is zero-padded to the digits of the total: 12 records give contrato-01.pdf
    // up to contrato-12.pdf.
    const int width = int(QString::number(total).size());
    // Each file is written in a private folder beside the finished ones and renamed into
    // place once complete (the same file system, so the rename is atomic): a store that
    // fails, or a run killed while storing, leaves no partial file among them. The office's
    // own temporary files of a store land in that folder too.
    QTemporaryDir staging(folder.absoluteFilePath(QStringLiteral(".velta-XXXXXX")));
    // The staging folder is removed when staging goes out of scope, along with anything left in
    // it.
    if (!staging.isValid())
        throw RunError(QStringLiteral("cannot write in the folder %1: %2")
                           .arg(job.request.output, staging.errorString()));
    try {
        const QString base = QFileInfo(DocumentFiller::StoredFileName(job.row.NomeArquivo())).completeBaseName();
        for (int i = 0; i < total; ++i) {
            const QString name = QStringLiteral("%1-%2.%3")
                                     .arg(base)
                                     .arg(i + 1, width, 10, QLatin1Char('0'))
                                     .arg(QLatin1String(format->suffix));
            const QString file = staging.filePath(name);
            const QString finished = folder.absoluteFilePath(name);
            const std::optional<OfficeRecord>& record = records[i];
            if (sameFormat) {
                if (record) {
                    native->FillTo(*record, file);
                } else {
                    QFile out(file);
                    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(stored) != stored.size())
                        throw OfficeError(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
                }
            } else if (native) {
                // Filled here, converted by the office.
                const QString filled = QDir(filler->TemporaryFolder())
                                           .filePath(QStringLiteral("copia.") + NativeSuffix(nativeFormat));
                if (record)
                    native->FillTo(*record, filled);
                else
                    filler->WriteStoredDocument(stored, QFileInfo(filled).fileName());
                storeFromOffice(filled, std::nullopt, file);
            } else {
                // The stored template is written once and reused for every copy filled by the
                // office.
                if (storedPath.isEmpty())
                    storedPath = filler->WriteStoredDocument(stored, job.row.NomeArquivo());
                storeFromOffice(storedPath, record, file);
            }
            // POSIX rename replaces a file of the same name already in the output folder, so a
            // rerun overwrites earlier copies.
            if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(finished).constData()) != 0)
                throw RunError(QStringLiteral("cannot move %1 into place: %2")
                                   .arg(finished, QString::fromLocal8Bit(std::strerror(errno))));
            files << finished;
            // When progress answers false, the loop stops and the files finished so far are
            // returned.
            if (job.request.progress && !job.request.progress(i + 1, total))
                break;
        }
    } catch (const RunError&) {
        throw;
    } catch (const std::exception& e) {
        if (filler)
            filler->CloseOfficeSuites();
        throw failed(exceptionText(e));
    }
    if (filler)
        filler->CloseOfficeSuites();
    return files;
}

} // namespace velta
