#pragma once
// An in-process office suite for tests: both sides (Word and OpenOffice), documents kept as
// plain UTF-8 text read from and written to real files, every call recorded.
//
// It behaves as the suites do where the callers rely on it:
// - Word replaces one occurrence per call, case-sensitively; OpenOffice replaces all of them,
//   ignoring case, and returns the count.
// - Word cannot open a file that one of its open documents lives in (the callers save the
//   previous copy under another name first).
// - Loading or opening needs the suite started; a closed document refuses every call.
// - OpenOfficeSetPrinter with a printer the suite does not know fails.
// - A Word or OpenOffice document stays open until closed or disposed (WordQuit closes Word's).
#include "printing/office/OfficeSuite.h"

#include <QHash>
#include <QStringList>

namespace velta {

class FakeOfficeSuite : public OfficeSuite {
public:
    // Set up before use.
    bool wordInstalled = false;
    bool openOfficeInstalled = true;
    QStringList printers{QStringLiteral("PDF")};
    // Every call whose operation name is listed here throws OfficeError.
    QStringList failing;
    // Called first by every operation with its name; may throw to make that call fail.
    std::function<void(const QString& operation)> onCall;

    // What happened.
    struct PrintJob {
        QString suite;   // "WORD" or "OPENOFFICE"
        QString printer;
        int copies = 0;
        QString text;    // the document's text when printed
    };
    QStringList calls;          // one line per call: operation name and its arguments
    QList<PrintJob> printed;
    QString storeFilter;        // FilterName of the last OpenOfficeStore
    bool wordVisible = false;
    QString wordPrinter;
    int probes = 0;             // ProbeWord + ProbeOpenOffice calls

    // Inspection of documents handed out.
    QString text(const OfficeDocumentPtr& document) const;
    QString path(const OfficeDocumentPtr& document) const;
    bool isOpen(const OfficeDocumentPtr& document) const;
    bool isHidden(const OfficeDocumentPtr& document) const;
    int openDocumentCount() const;
    // Operations recorded in calls, in order, without their arguments.
    QStringList operations() const;

    bool ProbeWord() override;
    bool ProbeOpenOffice() override;

    void WordStart() override;
    bool WordStarted() const override { return wordStarted_; }
    OfficeDocumentPtr WordOpen(const QString& path) override;
    void WordSaveAs(const OfficeDocumentPtr& document, const QString& path) override;
    bool WordReplace(const OfficeDocumentPtr& document, const QString& text,
                     const QString& value) override;
    void WordSetVisible(bool visible) override;
    void WordSetPrinter(const QString& device) override;
    void WordPrint(const OfficeDocumentPtr& document, int copies) override;
    void WordClose(const OfficeDocumentPtr& document) override;
    void WordQuit() override;
    void WordTypeText(const QString& s) override;

    void OpenOfficeStart() override;
    bool OpenOfficeStarted() const override { return openOfficeStarted_; }
    OfficeDocumentPtr OpenOfficeLoad(const QString& url, const OfficePropertyList& props) override;
    int OpenOfficeReplace(const OfficeDocumentPtr& document, const QString& text,
                          const QString& value) override;
    void OpenOfficeSetPrinter(const OfficeDocumentPtr& document,
                              const OfficePropertyList& props) override;
    void OpenOfficePrint(const OfficeDocumentPtr& document,
                         const OfficePropertyList& props) override;
    void OpenOfficeDispose(const OfficeDocumentPtr& document) override;
    void OpenOfficeStore(const OfficeDocumentPtr& document, const QString& url,
                         const OfficePropertyList& props) override;
    void OpenOfficeInsertText(const OfficeDocumentPtr& document, const QString& s) override;
    void OpenOfficeRelease() override;

private:
    struct Document;
    void enter(const QString& operation, const QStringList& args = {});
    Document& open(const OfficeDocumentPtr& document, const char* side) const;
    static QString readText(const QString& path);
    static void writeText(const QString& path, const QString& text);

    bool wordStarted_ = false;
    bool openOfficeStarted_ = false;
    QList<std::shared_ptr<Document>> wordDocuments_;
    QList<std::shared_ptr<Document>> allDocuments_;
};

} // namespace velta
