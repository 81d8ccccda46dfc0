#include "printing/office/LibreOfficeSuite.h"

#include <QCoreApplication>

namespace velta {

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(velta::LibreOfficeSuite)
};

[[noreturn]] void noWord()
{
    throw OfficeError(Texts::tr("O Microsoft Word não está disponível neste sistema."));
}
} // namespace

// --- Word: no automation on this system --------------------------------------------------------

bool LibreOfficeSuite::ProbeWord()
{
    return false;
}
void LibreOfficeSuite::WordStart()
{
    noWord();
}
bool LibreOfficeSuite::WordStarted() const
{
    return false;
}
OfficeDocumentPtr LibreOfficeSuite::WordOpen(const QString&)
{
    noWord();
}
void LibreOfficeSuite::WordSaveAs(const OfficeDocumentPtr&, const QString&)
{
    noWord();
}
bool LibreOfficeSuite::WordReplace(const OfficeDocumentPtr&, const QString&, const QString&)
{
    noWord();
}
void LibreOfficeSuite::WordSetVisible(bool)
{
    noWord();
}
void LibreOfficeSuite::WordSetPrinter(const QString&)
{
    noWord();
}
void LibreOfficeSuite::WordPrint(const OfficeDocumentPtr&, int)
{
    noWord();
}
void LibreOfficeSuite::WordClose(const OfficeDocumentPtr&)
{
    noWord();
}
void LibreOfficeSuite::WordQuit()
{
    noWord();
}
void LibreOfficeSuite::WordTypeText(const QString&)
{
    noWord();
}

} // namespace velta

#ifndef VELTA_HAVE_UNO

// --- Built without the LibreOffice SDK: no office --------------------------------------------

namespace velta {

namespace {
[[noreturn]] void noOffice()
{
    throw OfficeError(Texts::tr("O LibreOffice não está disponível neste sistema."));
}
} // namespace

struct LibreOfficeSuite::State {};

LibreOfficeSuite::LibreOfficeSuite(LibreOfficeOptions) {}
LibreOfficeSuite::~LibreOfficeSuite() = default;
bool LibreOfficeSuite::BridgeBuilt()
{
    return false;
}
bool LibreOfficeSuite::OfficeInstalled()
{
    return false;
}
qint64 LibreOfficeSuite::OfficeProcessId()
{
    return 0;
}
double LibreOfficeSuite::LastStartSeconds()
{
    return 0;
}
bool LibreOfficeSuite::ShutdownOffice()
{
    return true;
}
QStringList LibreOfficeSuite::OfficeSockets()
{
    return {};
}
bool LibreOfficeSuite::ProbeOpenOffice()
{
    return false;
}
void LibreOfficeSuite::OpenOfficeStart()
{
    noOffice();
}
bool LibreOfficeSuite::OpenOfficeStarted() const
{
    return false;
}
OfficeDocumentPtr LibreOfficeSuite::OpenOfficeLoad(const QString&, const OfficePropertyList&)
{
    noOffice();
}
int LibreOfficeSuite::OpenOfficeReplace(const OfficeDocumentPtr&, const QString&, const QString&)
{
    noOffice();
}
void LibreOfficeSuite::OpenOfficeSetPrinter(const OfficeDocumentPtr&, const OfficePropertyList&)
{
    noOffice();
}
void LibreOfficeSuite::OpenOfficePrint(const OfficeDocumentPtr&, const OfficePropertyList&)
{
    noOffice();
}
void LibreOfficeSuite::OpenOfficeDispose(const OfficeDocumentPtr&)
{
    noOffice();
}
void LibreOfficeSuite::OpenOfficeStore(const OfficeDocumentPtr&, const QString&,
                                       const OfficePropertyList&)
{
    noOffice();
}
void LibreOfficeSuite::OpenOfficeInsertText(const OfficeDocumentPtr&, const QString&)
{
    noOffice();
}
void LibreOfficeSuite::OpenOfficeRelease() {}
QString LibreOfficeSuite::OpenOfficeFilterName(const OfficeDocumentPtr&)
{
    noOffice();
}
QString LibreOfficeSuite::OpenOfficeText(const OfficeDocumentPtr&)
{
    noOffice();
}

} // namespace velta

#else

// --- LibreOffice through UNO ------------------------------------------------------------------

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XRedlinesSupplier.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XReplaceDescriptor.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>

#include <atomic>

extern char** environ;

namespace velta {

namespace css = ::com::sun::star;
using ::rtl::OUString;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

OUString toOu(const QString& s)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), static_cast<sal_Int32>(s.size()));
}

QString toQt(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

Any toAny(const QString& name, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Any(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // The print options take their copy count as a 16-bit number.
        if (name == QLatin1String("CopyCount"))
            return Any(static_cast<sal_Int16>(v.toInt()));
        return Any(static_cast<sal_Int32>(v.toLongLong()));
    case QMetaType::Double:
        return Any(v.toDouble());
    default:
        return Any(toOu(v.toString()));
    }
}

Sequence<css::beans::PropertyValue> toProps(const OfficePropertyList& props)
{
    Sequence<css::beans::PropertyValue> seq(static_cast<sal_Int32>(props.size()));
    auto* out = seq.getArray();
    for (qsizetype i = 0; i < props.size(); ++i) {
        out[i].Name = toOu(props[i].Name);
        out[i].Value = toAny(props[i].Name, props[i].Value);
    }
    return seq;
}

bool hasProperty(const OfficePropertyList& props, const char* name)
{
    for (const OfficeProperty& p : props)
        if (p.Name == QLatin1String(name))
            return true;
    return false;
}

QString programDir()
{
    const QString fromEnv = qEnvironmentVariable("VELTA_LIBREOFFICE_PROGRAM");
    return fromEnv.isEmpty() ? QStringLiteral(VELTA_LIBREOFFICE_PROGRAM) : fromEnv;
}

bool noDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return true;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Kills a process group when a call on it runs past its deadline.
class Watchdog {
public:
    void arm(pid_t target, int timeoutMs)
    {
        std::lock_guard lock(m_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
        target_ = target;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        armed_ = true;
        fired_ = false;
        cv_.notify_all();
    }
    // Stops watching; true when the deadline had passed and the process was killed.
    bool disarm()
    {
        std::lock_guard lock(m_);
        armed_ = false;
        return fired_;
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_);
            stop_ = true;
            cv_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }

private:
    void loop()
    {
        std::unique_lock lock(m_);
        while (!stop_) {
            if (!armed_) {
                cv_.wait(lock);
                continue;
            }
            if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_
                && std::chrono::steady_clock::now() >= deadline_) {
                ::kill(-target_, SIGKILL);
                ::kill(target_, SIGKILL);
                fired_ = true;
                armed_ = false;
            }
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    std::chrono::steady_clock::time_point deadline_;
    pid_t target_ = 0;
    bool armed_ = false;
    bool fired_ = false;
    bool stop_ = false;
};

// A call failed because the office went away.
class OfficeGoneError : public OfficeError {
public:
    using OfficeError::OfficeError;
};

// Notes when the connection to the office goes away (the office died or closed it).
class BridgeListener : public cppu::WeakImplHelper1<css::lang::XEventListener> {
public:
    explicit BridgeListener(std::shared_ptr<std::atomic_bool> gone) : gone_(std::move(gone)) {}
    void SAL_CALL disposing(const css::lang::EventObject&) override { *gone_ = true; }

private:
    std::shared_ptr<std::atomic_bool> gone_;
};

// The module's one office process.
class OfficeProcess {
public:
    static OfficeProcess& instance()
    {
        // Never destroyed: UNO references must not be released during static destruction.
        static OfficeProcess* office = new OfficeProcess;
        return *office;
    }

    // The component context of a running office, started first when none runs.
    Reference<css::uno::XComponentContext> context(const LibreOfficeOptions& options)
    {
        if (!alive())
            start(options);
        return remote_;
    }

    bool alive()
    {
        if (pid_ <= 0)
            return false;
        if (*bridgeGone_) {
            // The process may take a moment to go; the connection is gone already.
            stop();
            return false;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0)
            return true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        forget();
        removeSockets();
        return false;
    }

    // Ends the office and removes what it leaves: its private folder (profile and temporary
    // files) and its pipe sockets in the shared temporary folder. Asked (Quit), it is first
    // told to terminate through the connection, then sent SIGTERM, each time given a bound to
    // exit; only an office that outlives both is killed. An office that no longer answers
    // (Kill) is killed at once. True when it ended without being killed.
    enum class Ending { Quit, Kill };
    bool stop(Ending how = Ending::Kill)
    {
        bool clean = pid_ <= 0;
        if (pid_ > 0) {
            if (how == Ending::Quit) {
                if (remote_.is() && !*bridgeGone_)
                    askToQuit();
                clean = exited(kQuitWaitMs);
                if (!clean) {
                    ::kill(pid_, SIGTERM);
                    clean = exited(kTermWaitMs);
                }
            }
            // Helpers the office started go with it.
            ::kill(-pid_, SIGKILL);
            if (!clean)
                ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        forget();
        removeSockets();
        profile_.reset();
        return clean;
    }

    // The pipe sockets of the running office (for checks and tools).
    QStringList sockets() const { return sockets_; }

    // True when object is the connection to the office (which reports itself as disposed
    // once the office has gone).
    bool isBridge(const Reference<css::uno::XInterface>& object) const
    {
        return bridge_.is() && object.is() && Reference<css::uno::XInterface>(bridge_, UNO_QUERY) == object;
    }

    pid_t pid() const { return pid_; }
    // The running office's component context (empty when none runs).
    Reference<css::uno::XComponentContext> remoteContext() const { return remote_; }
    double lastStartSeconds() const { return lastStartSeconds_; }
    Watchdog watchdog;

private:
    // Drops the connection to an office that is gone. Disposing the bridge waits for its
    // threads, so none of them is left reading a dead pipe while the process exits.
    void forget()
    {
        pid_ = 0;
        remote_.clear();
        if (bridge_.is()) {
            try {
                Reference<css::lang::XComponent>(bridge_, UNO_QUERY_THROW)->dispose();
            } catch (const css::uno::Exception&) {
            }
            bridge_.clear();
        }
        bridgeGone_ = std::make_shared<std::atomic_bool>(false);
    }

    // The desktop's terminate, through the connection, under a short watchdog. The call may
    // fail as the connection goes away with the office: that is the office quitting.
    void askToQuit()
    {
        watchdog.arm(pid_, kQuitCallMs);
        try {
            Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(remote_);
            // Documents still open are dropped: no question to save them holds the end up.
            Reference<css::container::XEnumeration> open
                = desktop->getComponents()->createEnumeration();
            while (open->hasMoreElements()) {
                Reference<css::util::XModifiable> modifiable(open->nextElement(), UNO_QUERY);
                if (modifiable.is())
                    modifiable->setModified(false);
            }
            desktop->terminate();
        } catch (const css::uno::Exception&) {
        } catch (const std::exception&) {
        }
        watchdog.disarm();
    }

    // Waits up to ms for the office to exit, without reaping it (its process group is killed
    // afterwards, which needs the group leader not reaped).
    bool exited(int ms) const
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0
                && info.si_pid == pid_)
                return info.si_code == CLD_EXITED;
            if (clock.elapsed() >= ms)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The office makes its pipe sockets in the system's temporary folder whatever TMPDIR says
    // (the connection's and its single-instance one, named after the profile), and a killed
    // office leaves them there. They are found once the office is up, among the sockets its
    // descriptors hold.
    static QStringList socketsOf(pid_t pid)
    {
        QSet<QByteArray> inodes;
        const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
        if (DIR* dir = ::opendir(fdDir.constData())) {
            while (const dirent* entry = ::readdir(dir)) {
                char target[64] = {};
                const QByteArray link = fdDir + '/' + entry->d_name;
                const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
                const QByteArray text(target, n > 0 ? qsizetype(n) : 0);
                if (text.startsWith("socket:[") && text.endsWith(']'))
                    inodes.insert(text.mid(8, text.size() - 9));
            }
            ::closedir(dir);
        }
        QStringList found;
        QFile table(QStringLiteral("/proc/%1/net/unix").arg(pid));
        if (!table.open(QIODevice::ReadOnly))
            return found;
        table.readLine();  // the heading
        while (!table.atEnd()) {
            // Num RefCount Protocol Flags Type St Inode Path
            const QList<QByteArray> f = table.readLine().simplified().split(' ');
            if (f.size() >= 8 && inodes.contains(f[6]) && f[7].startsWith('/')
                && f[7].contains("OSL_PIPE_"))
                found << QFile::decodeName(f[7]);
        }
        found.removeDuplicates();
        return found;
    }

    // Removes the sockets of an office that has ended (a clean exit removes them itself).
    void removeSockets()
    {
        for (const QString& path : std::as_const(sockets_)) {
            struct stat st {};
            const QByteArray native = QFile::encodeName(path);
            if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
                ::unlink(native.constData());
        }
        sockets_.clear();
    }

    QString logTail() const
    {
        QFile f(logPath_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll().right(600)).trimmed();
    }

    // The office works on private copies: no lock files, which a killed office would leave
    // behind and which would then stop the next office from loading the same file.
    static void writeSettings(const QString& userDir)
    {
        QDir().mkpath(userDir);
        QFile f(userDir + QStringLiteral("/registrymodifications.xcu"));
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentOOoLockFile" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentSystemFileLocking" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)");
    }

    void start(const LibreOfficeOptions& options)
    {
        stop();
        const QString program = programDir();
        const QString binary = program + QStringLiteral("/soffice.bin");
        if (!QFile::exists(binary))
            throw OfficeError(Texts::tr("O LibreOffice não está instalado."));

        // A write on the pipe of an office that has just been ended (at exit, or by the
        // watchdog) must fail that call, not end this process with SIGPIPE. Only the default
        // disposition is changed: a host's own handler stays.
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);

        // The client knows only the base types until it is pointed at the office's own.
        if (qEnvironmentVariableIsEmpty("URE_BOOTSTRAP"))
            qputenv("URE_BOOTSTRAP",
                    ("vnd.sun.star.pathname:" + program + QStringLiteral("/fundamentalrc")).toLocal8Bit());
        try {
            if (!local_.is())
                local_ = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const css::uno::Exception& e) {
            throw OfficeError(Texts::tr("Não foi possível iniciar o ambiente UNO: %1").arg(toQt(e.Message)));
        }

        profile_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velta-office-XXXXXX"));
        if (!profile_->isValid())
            throw OfficeError(Texts::tr("Não foi possível criar a pasta temporária do LibreOffice."));
        logPath_ = profile_->filePath(QStringLiteral("office.log"));
        writeSettings(profile_->filePath(QStringLiteral("profile/user")));
        // The office's own temporary files go to a folder of its private one, removed with it.
        const QString tmp = profile_->filePath(QStringLiteral("tmp"));
        QDir().mkpath(tmp);
        QList<QByteArray> envs;
        for (char** e = environ; *e; ++e) {
            const QByteArray v(*e);
            if (!v.startsWith("TMPDIR=") && !v.startsWith("TMP=") && !v.startsWith("TEMP="))
                envs << v;
        }
        for (const char* name : {"TMPDIR=", "TMP=", "TEMP="})
            envs << QByteArray(name) + QFile::encodeName(tmp);
        std::vector<char*> envp;
        for (QByteArray& v : envs)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        const QString pipe = QStringLiteral("velta_office_%1_%2")
                                 .arg(::getpid())
                                 .arg(QRandomGenerator::global()->generate64(), 0, 16);

        QList<QByteArray> args{
            binary.toLocal8Bit(),
            ("-env:UserInstallation=" + QUrl::fromLocalFile(profile_->filePath(QStringLiteral("profile")))
                                            .toString(QUrl::FullyEncoded))
                .toLocal8Bit(),
            "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
            ("--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext").toLocal8Bit()};
        if (noDisplay())
            args << "--headless";
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const QByteArray log = logPath_.toLocal8Bit();

        const auto launch = [&] {
            const pid_t child = ::fork();
            if (child < 0)
                throw OfficeError(Texts::tr("Não foi possível iniciar o LibreOffice."));
            if (child == 0) {
                // Only async-signal-safe calls between fork and exec.
                ::setpgid(0, 0);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                const int in = ::open("/dev/null", O_RDONLY);
                const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                if (in >= 0)
                    ::dup2(in, 0);
                if (out >= 0) {
                    ::dup2(out, 1);
                    ::dup2(out, 2);
                }
                ::execve(argv[0], argv.data(), envp.data());
                ::_exit(127);
            }
            pid_ = child;
        };
        QElapsedTimer clock;
        clock.start();
        launch();
        int restarts = 0;

        Reference<css::connection::XConnector> connector = css::connection::Connector::create(local_);
        Reference<css::bridge::XBridgeFactory2> bridges = css::bridge::BridgeFactory::create(local_);
        const OUString address = toOu(QStringLiteral("pipe,name=") + pipe);
        for (;;) {
            const int left = options.startTimeoutMs - static_cast<int>(clock.elapsed());
            if (left <= 0) {
                stop();
                throw OfficeTimeoutError(Texts::tr("O LibreOffice não respondeu ao ser iniciado."));
            }
            watchdog.arm(pid_, left);
            try {
                Reference<css::connection::XConnection> connection = connector->connect(address);
                bridge_ = bridges->createBridge(OUString(), OUString("urp"), connection, nullptr);
                bridgeGone_ = std::make_shared<std::atomic_bool>(false);
                Reference<css::lang::XComponent>(bridge_, UNO_QUERY_THROW)
                    ->addEventListener(new BridgeListener(bridgeGone_));
                Reference<css::uno::XInterface> object =
                    bridge_->getInstance(OUString("StarOffice.ComponentContext"));
                watchdog.disarm();
                remote_.set(object, UNO_QUERY_THROW);
                sockets_ = socketsOf(pid_);
                break;
            } catch (const css::connection::NoConnectException&) {
                watchdog.disarm();
            } catch (const css::uno::Exception& e) {
                watchdog.disarm();
                if (alive()) {
                    stop();
                    throw OfficeError(Texts::tr("Não foi possível conectar ao LibreOffice: %1").arg(toQt(e.Message)));
                }
            }
            if (!alive() && exitCode_ == kRestartRequested && ++restarts <= 3) {
                // A new profile is set up by a first run that asks to be started again.
                launch();
            } else if (!alive()) {
                const QString tail = logTail();
                stop();
                throw OfficeError(Texts::tr("O LibreOffice terminou ao ser iniciado.") +
                                  (tail.isEmpty() ? QString() : QLatin1Char('\n') + tail));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        lastStartSeconds_ = clock.nsecsElapsed() / 1e9;
        // The office ends with the process. Registered only now, once the bridge libraries are
        // loaded, so that this runs before they are torn down at exit.
        static const bool stopAtExit = [] {
            return std::atexit([] { instance().stop(Ending::Quit); }) == 0;
        }();
        Q_UNUSED(stopAtExit);
    }

    Reference<css::uno::XComponentContext> local_;
    Reference<css::uno::XComponentContext> remote_;
    Reference<css::bridge::XBridge> bridge_;
    std::shared_ptr<std::atomic_bool> bridgeGone_ = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<QTemporaryDir> profile_;
    QStringList sockets_;
    QString logPath_;
    pid_t pid_ = 0;
    int exitCode_ = 0;
    double lastStartSeconds_ = 0;
    // The exit code of an office that wants to be started again (after making its profile).
    static constexpr int kRestartRequested = 81;
    // Bounds of a requested end: the terminate call, the wait after it, the wait after SIGTERM.
    static constexpr int kQuitCallMs = 5000;
    static constexpr int kQuitWaitMs = 5000;
    static constexpr int kTermWaitMs = 3000;
};

struct UnoDocument : OfficeDocument {
    Reference<css::lang::XComponent> component;
    // Made ready for replacing (recording off, the template's changes accepted, the texts
    // the document-wide search does not reach listed) by the first replace.
    bool readyToReplace = false;
    std::vector<Reference<css::text::XText>> ownTexts;
};

// Gets a document ready for replacing: change recording off, so that no replacement becomes
// a tracked change; the template's own tracked changes accepted, so that a deleted run inside
// a placeholder does not hide it; and the texts the document-wide search does not reach
// listed: the headers and footers (first, left, right) of every page style, used by a page
// or not, and the text of drawing shapes.
void readyToReplace(UnoDocument& document, const Reference<css::uno::XComponentContext>& context)
{
    const Reference<css::lang::XComponent>& component = document.component;
    Reference<css::beans::XPropertySet> props(component, UNO_QUERY);
    if (props.is()) {
        try {
            props->setPropertyValue(OUString("RecordChanges"), Any(false));
        } catch (const css::uno::Exception&) {
        }
    }
    Reference<css::document::XRedlinesSupplier> redlines(component, UNO_QUERY);
    if (redlines.is() && context.is()) {
        Reference<css::container::XEnumerationAccess> all = redlines->getRedlines();
        if (all.is() && all->hasElements()) {
            Reference<css::frame::XModel> model(component, UNO_QUERY_THROW);
            Reference<css::frame::XController> controller = model->getCurrentController();
            Reference<css::frame::XDispatchProvider> frame(
                controller.is() ? Reference<css::uno::XInterface>(controller->getFrame()) : nullptr, UNO_QUERY);
            if (frame.is())
                css::frame::DispatchHelper::create(context)->executeDispatch(
                    frame, OUString(".uno:AcceptAllTrackedChanges"), OUString(), 0, {});
        }
    }
    const auto add = [&](const Reference<css::text::XText>& text) {
        if (!text.is())
            return;
        for (const auto& known : document.ownTexts)
            if (known == text)
                return;
        document.ownTexts.push_back(text);
    };
    Reference<css::style::XStyleFamiliesSupplier> families(component, UNO_QUERY);
    if (families.is()) {
        Reference<css::container::XNameAccess> pages(families->getStyleFamilies()->getByName(OUString("PageStyles")),
                                                    UNO_QUERY);
        const Sequence<OUString> names = pages.is() ? pages->getElementNames() : Sequence<OUString>();
        for (const OUString& name : names) {
            Reference<css::beans::XPropertySet> style(pages->getByName(name), UNO_QUERY);
            if (!style.is())
                continue;
            for (const char* side : {"Header", "Footer"}) {
                bool on = false;
                style->getPropertyValue(OUString::createFromAscii(side) + "IsOn") >>= on;
                if (!on)
                    continue;
                for (const char* which : {"Text", "TextLeft", "TextFirst"}) {
                    try {
                        add(Reference<css::text::XText>(
                            style->getPropertyValue(OUString::createFromAscii(side) + OUString::createFromAscii(which)),
                            UNO_QUERY));
                    } catch (const css::uno::Exception&) {
                    }
                }
            }
        }
    }
    Reference<css::drawing::XDrawPageSupplier> drawing(component, UNO_QUERY);
    if (drawing.is()) {
        // Marked deprecated, yet the one way to a text document's shapes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Reference<css::container::XIndexAccess> shapes(drawing->getDrawPage(), UNO_QUERY);
#pragma GCC diagnostic pop
        const sal_Int32 n = shapes.is() ? shapes->getCount() : 0;
        for (sal_Int32 i = 0; i < n; ++i)
            add(Reference<css::text::XText>(shapes->getByIndex(i), UNO_QUERY));
    }
    document.readyToReplace = true;
}

// Replaces every occurrence of search (case ignored) in one text, paragraph by paragraph; the
// value takes the format of the occurrence's first character. Returns how many.
int replaceInText(const Reference<css::text::XText>& text, const QString& search, const OUString& value)
{
    if (!toQt(text->getString()).contains(search, Qt::CaseInsensitive))
        return 0;
    int count = 0;
    Reference<css::container::XEnumerationAccess> paragraphs(text, UNO_QUERY);
    if (!paragraphs.is())
        return 0;
    Reference<css::container::XEnumeration> each = paragraphs->createEnumeration();
    while (each->hasMoreElements()) {
        Reference<css::text::XTextRange> paragraph(each->nextElement(), UNO_QUERY);
        if (!paragraph.is())
            continue;
        const QString s = toQt(paragraph->getString());
        QList<qsizetype> at;
        for (qsizetype i = s.indexOf(search, 0, Qt::CaseInsensitive); i >= 0;
             i = s.indexOf(search, i + search.size(), Qt::CaseInsensitive))
            at.prepend(i);
        for (const qsizetype i : at) {
            Reference<css::text::XTextCursor> cursor = text->createTextCursorByRange(paragraph->getStart());
            cursor->goRight(static_cast<sal_Int16>(i), false);
            cursor->goRight(static_cast<sal_Int16>(search.size()), true);
            cursor->setString(value);
            ++count;
        }
    }
    return count;
}

Reference<css::lang::XComponent> componentOf(const OfficeDocumentPtr& document)
{
    auto* d = dynamic_cast<UnoDocument*>(document.get());
    if (!d || !d->component.is())
        throw OfficeError(Texts::tr("Nenhum documento do LibreOffice está aberto."));
    return d->component;
}

} // namespace

struct LibreOfficeSuite::State {
    LibreOfficeOptions options;
    Reference<css::lang::XMultiComponentFactory> serviceManager;
    Reference<css::frame::XDesktop2> desktop;

    // Runs a first call on the office's context, starting the office when none runs. An office
    // that turns out to have died just before is started again once.
    template <class F>
    bool connect(const QString& what, F&& call)
    {
        OfficeProcess& office = OfficeProcess::instance();
        for (int attempt = 0;; ++attempt) {
            auto context = office.context(options);
            try {
                return run(what, [&] { return call(context); });
            } catch (const OfficeGoneError&) {
                if (attempt > 0)
                    throw;
            }
        }
    }

    // Runs one call on the office under the watchdog and turns every failure into OfficeError.
    template <class F>
    auto run(const QString& what, F&& call) -> decltype(call())
    {
        OfficeProcess& office = OfficeProcess::instance();
        if (office.pid() <= 0 || !office.alive())
            throw OfficeError(Texts::tr("%1: o LibreOffice não está em execução.").arg(what));
        office.watchdog.arm(office.pid(), options.callTimeoutMs);
        QString message;
        bool lost = false;
        try {
            if constexpr (std::is_void_v<decltype(call())>) {
                call();
                office.watchdog.disarm();
                return;
            } else {
                auto result = call();
                office.watchdog.disarm();
                return result;
            }
        } catch (const OfficeError&) {
            office.watchdog.disarm();
            throw;
        } catch (const css::lang::DisposedException& e) {
            message = toQt(e.Message);
            lost = office.isBridge(e.Context);
        } catch (const css::uno::Exception& e) {
            message = toQt(e.Message);
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        }
        if (office.watchdog.disarm()) {
            office.stop();
            throw OfficeTimeoutError(
                Texts::tr("%1: o LibreOffice não respondeu em %2 segundos e foi encerrado.")
                    .arg(what)
                    .arg(options.callTimeoutMs / 1000.0));
        }
        if (lost || !office.alive()) {
            // The connection is gone even if the process has not quite ended yet.
            office.stop();
            throw OfficeGoneError(Texts::tr("%1: o LibreOffice terminou inesperadamente.").arg(what));
        }
        throw OfficeError(message.isEmpty() ? what : what + QStringLiteral(": ") + message);
    }
};

LibreOfficeSuite::LibreOfficeSuite(LibreOfficeOptions options) : d(std::make_unique<State>())
{
    d->options = options;
}

LibreOfficeSuite::~LibreOfficeSuite() = default;

bool LibreOfficeSuite::BridgeBuilt()
{
    return true;
}

bool LibreOfficeSuite::OfficeInstalled()
{
    return QFile::exists(programDir() + QStringLiteral("/soffice.bin"));
}

qint64 LibreOfficeSuite::OfficeProcessId()
{
    OfficeProcess& office = OfficeProcess::instance();
    return office.alive() ? office.pid() : 0;
}

double LibreOfficeSuite::LastStartSeconds()
{
    return OfficeProcess::instance().lastStartSeconds();
}

bool LibreOfficeSuite::ShutdownOffice()
{
    return OfficeProcess::instance().stop(OfficeProcess::Ending::Quit);
}

QStringList LibreOfficeSuite::OfficeSockets()
{
    OfficeProcess& office = OfficeProcess::instance();
    return office.alive() ? office.sockets() : QStringList();
}

bool LibreOfficeSuite::ProbeOpenOffice()
{
    try {
        return d->connect(QStringLiteral("ProbeOpenOffice"), [](const auto& context) {
            return css::frame::Desktop::create(context).is();
        });
    } catch (const OfficeError&) {
        return false;
    }
}

void LibreOfficeSuite::OpenOfficeStart()
{
    d->connect(QStringLiteral("OpenOfficeStart"), [&](const auto& context) {
        d->serviceManager = context->getServiceManager();
        d->desktop = css::frame::Desktop::create(context);
        return true;
    });
}

bool LibreOfficeSuite::OpenOfficeStarted() const
{
    return d->serviceManager.is() && d->desktop.is();
}

OfficeDocumentPtr LibreOfficeSuite::OpenOfficeLoad(const QString& url, const OfficePropertyList& props)
{
    if (!d->desktop.is())
        throw OfficeError(Texts::tr("O LibreOffice não foi iniciado."));
    return d->run(QStringLiteral("OpenOfficeLoad"), [&] {
        Reference<css::lang::XComponent> component = d->desktop->loadComponentFromURL(
            toOu(url), OUString("_blank"), 0, toProps(props));
        if (!component.is())
            throw OfficeError(Texts::tr("O LibreOffice não abriu o documento %1.").arg(url));
        auto document = std::make_shared<UnoDocument>();
        document->component = component;
        return OfficeDocumentPtr(document);
    });
}

int LibreOfficeSuite::OpenOfficeReplace(const OfficeDocumentPtr& document, const QString& text,
                                        const QString& value)
{
    auto component = componentOf(document);
    auto* uno = static_cast<UnoDocument*>(document.get());
    return d->run(QStringLiteral("OpenOfficeReplace"), [&] {
        if (!uno->readyToReplace)
            readyToReplace(*uno, OfficeProcess::instance().remoteContext());
        Reference<css::util::XReplaceable> replaceable(component, UNO_QUERY_THROW);
        Reference<css::util::XReplaceDescriptor> descriptor = replaceable->createReplaceDescriptor();
        Reference<css::beans::XPropertySet> flags(descriptor, UNO_QUERY_THROW);
        flags->setPropertyValue(OUString("SearchWords"), Any(false));
        flags->setPropertyValue(OUString("SearchCaseSensitive"), Any(false));
        flags->setPropertyValue(OUString("SearchRegularExpression"), Any(false));
        descriptor->setSearchString(toOu(text));
        descriptor->setReplaceString(toOu(value));
        Reference<css::util::XSearchDescriptor> search(descriptor, UNO_QUERY_THROW);
        int count = static_cast<int>(replaceable->replaceAll(search));
        for (const auto& own : uno->ownTexts)
            count += replaceInText(own, text, toOu(value));
        return count;
    });
}

void LibreOfficeSuite::OpenOfficeSetPrinter(const OfficeDocumentPtr& document,
                                            const OfficePropertyList& props)
{
    auto component = componentOf(document);
    QString wanted;
    for (const OfficeProperty& p : props)
        if (p.Name == QLatin1String("Name"))
            wanted = p.Value.toString();
    d->run(QStringLiteral("OpenOfficeSetPrinter"), [&] {
        Reference<css::view::XPrintable> printable(component, UNO_QUERY_THROW);
        printable->setPrinter(toProps(props));
        if (wanted.isEmpty())
            return;
        // An unknown printer name is ignored without a word: read back what the office took.
        QString taken;
        const Sequence<css::beans::PropertyValue> now = printable->getPrinter();
        for (const auto& p : now)
            if (p.Name == "Name") {
                OUString name;
                p.Value >>= name;
                taken = toQt(name);
            }
        if (taken != wanted)
            throw OfficeError(Texts::tr("A impressora \"%1\" não é conhecida pelo LibreOffice.").arg(wanted));
    });
}

void LibreOfficeSuite::OpenOfficePrint(const OfficeDocumentPtr& document, const OfficePropertyList& props)
{
    auto component = componentOf(document);
    OfficePropertyList options = props;
    // Return only once the job has reached the spooler, so that its queue can be watched.
    if (!hasProperty(options, "Wait"))
        options << OfficeProperty{QStringLiteral("Wait"), true};
    d->run(QStringLiteral("OpenOfficePrint"), [&] {
        Reference<css::view::XPrintable> printable(component, UNO_QUERY_THROW);
        printable->print(toProps(options));
    });
}

void LibreOfficeSuite::OpenOfficeDispose(const OfficeDocumentPtr& document)
{
    auto component = componentOf(document);
    d->run(QStringLiteral("OpenOfficeDispose"), [&] {
        Reference<css::util::XCloseable> closeable(component, UNO_QUERY);
        if (closeable.is()) {
            try {
                closeable->close(true);
                return;
            } catch (const css::util::CloseVetoException&) {
            }
        }
        component->dispose();
    });
    static_cast<UnoDocument*>(document.get())->component.clear();
}

void LibreOfficeSuite::OpenOfficeStore(const OfficeDocumentPtr& document, const QString& url,
                                       const OfficePropertyList& props)
{
    auto component = componentOf(document);
    d->run(QStringLiteral("OpenOfficeStore"), [&] {
        Reference<css::frame::XStorable> storable(component, UNO_QUERY_THROW);
        storable->storeToURL(toOu(url), toProps(props));
    });
}

void LibreOfficeSuite::OpenOfficeInsertText(const OfficeDocumentPtr& document, const QString& s)
{
    auto component = componentOf(document);
    d->run(QStringLiteral("OpenOfficeInsertText"), [&] {
        Reference<css::frame::XModel> model(component, UNO_QUERY_THROW);
        Reference<css::text::XTextViewCursorSupplier> supplier(model->getCurrentController(),
                                                               UNO_QUERY_THROW);
        Reference<css::text::XTextViewCursor> cursor = supplier->getViewCursor();
        Reference<css::text::XTextRange> at(cursor, UNO_QUERY_THROW);
        at->getText()->insertString(at, toOu(s), false);
    });
}

QString LibreOfficeSuite::OpenOfficeFilterName(const OfficeDocumentPtr& document)
{
    auto component = componentOf(document);
    return d->run(QStringLiteral("OpenOfficeFilterName"), [&] {
        Reference<css::frame::XModel> model(component, UNO_QUERY_THROW);
        const Sequence<css::beans::PropertyValue> args = model->getArgs();
        for (const auto& arg : args)
            if (arg.Name == "FilterName") {
                OUString name;
                arg.Value >>= name;
                return toQt(name);
            }
        return QString();
    });
}

void LibreOfficeSuite::OpenOfficeRelease()
{
    d->desktop.clear();
    d->serviceManager.clear();
}

QString LibreOfficeSuite::OpenOfficeText(const OfficeDocumentPtr& document)
{
    auto component = componentOf(document);
    return d->run(QStringLiteral("OpenOfficeText"), [&] {
        Reference<css::text::XTextDocument> text(component, UNO_QUERY_THROW);
        return toQt(text->getText()->getString());
    });
}

} // namespace velta

#endif
