#pragma once
// The office suites of this system: no Word (there is no Word automation on Linux: every Word
// operation fails), and LibreOffice on the OpenOffice side, driven through its UNO API.
//
// The module runs one office process, shared by every suite object: soffice started as a child
// with its own user profile in a private temporary folder, invisible (headless when there is no
// display), no restore, no logo, no default document, reached over a pipe with a unique name.
// It is started by the first OpenOfficeStart or ProbeOpenOffice and started again by the next
// one after it died. Every call runs under a watchdog: when the office does not answer within
// the call timeout, the process is killed, which makes the pending call return, and the call
// fails with OfficeTimeoutError; the next start brings up a fresh office.
//
// Calls are made from one thread, the user-interface thread; the office is ended with the
// thread that started it (and with the process), so start it from a thread that lives as long
// as the module. Call ShutdownOffice when the module is unloaded; at process exit the office
// is ended in any case.
//
// Without the LibreOffice SDK at build time, OpenOfficeStart fails and ProbeOpenOffice answers
// false, so the module reports that no office is installed.
#include "printing/office/OfficeSuite.h"

#include <QStringList>

namespace velta {

struct LibreOfficeOptions {
    // Longest wait for a starting office to accept the connection.
    int startTimeoutMs = 60000;
    // Longest wait for any single call (loading, printing and storing included).
    int callTimeoutMs = 120000;
};

class LibreOfficeSuite : public OfficeSuite {
public:
    explicit LibreOfficeSuite(LibreOfficeOptions options = {});
    ~LibreOfficeSuite() override;

    // True when the module was built with the LibreOffice bridge.
    static bool BridgeBuilt();
    // True when the bridge was built and the office program is where it was found at build time
    // (or where VELTA_LIBREOFFICE_PROGRAM points).
    static bool OfficeInstalled();
    // The process id of the running office; 0 when none runs.
    static qint64 OfficeProcessId();
    // Seconds the last office start took, from launch to a usable connection; 0 before any.
    static double LastStartSeconds();
    // Ends the shared office (documents still open are lost): asks it to quit, killing it only
    // when it does not within a few seconds, and removes its private folder and its pipe
    // sockets. True when it quit by itself (or none ran).
    static bool ShutdownOffice();
    // The pipe sockets of the running office (in the system's temporary folder, where the
    // office makes them whatever TMPDIR says); removed when it ends. Empty when none runs.
    static QStringList OfficeSockets();

    bool ProbeWord() override;
    bool ProbeOpenOffice() override;

    void WordStart() override;
    bool WordStarted() const override;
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
    bool OpenOfficeStarted() const override;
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
    QString OpenOfficeFilterName(const OfficeDocumentPtr& document) override;
    void OpenOfficeRelease() override;

    // The whole text of an OpenOffice text document (for checks and tools).
    QString OpenOfficeText(const OfficeDocumentPtr& document);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velta
