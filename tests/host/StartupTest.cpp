// What a program does around making its QApplication: a runtime folder Qt accepts without a
// warning, and Qt's own texts in Portuguese unless the host translates them itself.
#include "host/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

using namespace velta::host;

namespace {

// Restores XDG_RUNTIME_DIR as the test found it.
struct RuntimeDirScope {
    // Keeps whether the variable was set at all, apart from its value, because an unset variable
    // and an empty one are separate cases in the test below.
    RuntimeDirScope() : had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), value(qgetenv("XDG_RUNTIME_DIR")) {}
    // Puts back exactly what was there: the old value, even an empty one, when the variable had
    // been set, or no variable at all when it had not.
    ~RuntimeDirScope()
    {
        if (had)
            qputenv("XDG_RUNTIME_DIR", value);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    bool had;
    QByteArray value;
};

// Filled by collect while the handler is installed; the test clears it before each capture.
QStringList qtWarnings;
// Records the text of every Qt message of any type, so a message of any level counts as a
// complaint from Qt.
void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    qtWarnings << text;
}

// For each case the variable is set or cleared, then EnsureRuntimeDir must return a non-empty
// folder, export it back into XDG_RUNTIME_DIR, and Qt's RuntimeLocation must report that same
// folder without printing anything.
TEST(Startup, ARuntimeFolderQtAcceptsWhenNoneOrABadOneIsSet)
{
    RuntimeDirScope scope;
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString open = scratch.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString good = scratch.filePath(QStringLiteral("good"));
    ASSERT_TRUE(QDir().mkpath(good));
    ::chmod(QFile::encodeName(good).constData(), 0700);

    struct Case {
        const char* what;
        std::optional<QString> given;
        bool kept;
    };
    // kept says whether the returned folder equals the given one; only the private folder is
    // expected to come back unchanged.
    const Case cases[] = {
        {"unset", std::nullopt, false},
        {"empty", QString(), false},
        {"missing", scratch.filePath(QStringLiteral("missing")), false},
        {"readable by others", open, false},
        {"a file", scratch.filePath(QStringLiteral("file")), false},
        {"private", good, true},
    };
    // Created before the loop, so the "a file" case points at an existing regular file rather than
    // at a missing path.
    QFile file(scratch.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.given)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.given));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString dir = EnsureRuntimeDir();
        ASSERT_FALSE(dir.isEmpty());
        // In the unset case value_or yields an empty QString, which can never equal the non-empty
        // dir checked above, so the expected false holds.
        EXPECT_EQ(dir == c.given.value_or(QString()), c.kept);
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), dir);
        EXPECT_TRUE(UsableRuntimeDir(dir));
        // Qt takes it as it is, without a word on the console.
        qtWarnings.clear();
        // The handler is installed only around this one call and the previous one restored right
        // after, so messages from the test framework are not collected.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        qInstallMessageHandler(previous);
        EXPECT_EQ(runtime, dir);
        EXPECT_TRUE(qtWarnings.isEmpty()) << qtWarnings.join(QLatin1Char('\n')).toStdString();
    }
    // The folder it makes is kept for the next run.
    qunsetenv("XDG_RUNTIME_DIR");
    // With the variable cleared both times, the second call must find and reuse the folder the
    // first call made rather than make another.
    const QString first = EnsureRuntimeDir();
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(EnsureRuntimeDir(), first);
}

// A host's own translation of Qt's texts.
class HostTranslator : public QTranslator {
public:
    // Answers only "Cancel" in the QPlatformTheme context; an empty QString means no translation,
    // so other texts are left to the remaining translators or to the source text.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(source, "Cancel") == 0)
            return QStringLiteral("Abbrechen");
        return QString();
    }
    // QTranslator reports itself empty when it has loaded no catalogue; overriding this lets a
    // translator made only of code count as a real one.
    bool isEmpty() const override { return false; }
};

QString cancelText()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// Relies on no Qt translation being installed when it starts, which the first assertion checks.
TEST(Startup, QtTextsInPortugueseOnceAndNotOverTheHostsOwn)
{
    ASSERT_EQ(cancelText(), QStringLiteral("Cancel"));
    ASSERT_TRUE(InstallQtTranslations());
    EXPECT_EQ(cancelText(), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"),
              QStringLiteral("Visualizar impressão"));
    // Once: a second call keeps the one translator.
    EXPECT_TRUE(InstallQtTranslations());
    // Looks the translator up by object name among the application's direct children, so two calls
    // that each added one would give a count of two.
    const auto ours = [] {
        return QCoreApplication::instance()->findChildren<QTranslator*>(
            QStringLiteral("VeltaQtTranslator"), Qt::FindDirectChildrenOnly);
    };
    ASSERT_EQ(ours().size(), 1);
    // Deleting a QTranslator removes it from the application, which is why the English text
    // returns.
    delete ours().first();
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));

    // A host that translates Qt itself keeps its texts.
    HostTranslator host;
    QCoreApplication::installTranslator(&host);
    // With a host translator installed the call adds nothing and reports false, and the host's
    // German text still wins.
    EXPECT_FALSE(InstallQtTranslations());
    EXPECT_TRUE(ours().isEmpty());
    EXPECT_EQ(cancelText(), QStringLiteral("Abbrechen"));
    QCoreApplication::removeTranslator(&host);
}

} // namespace
