// Where a secret is taken from: the option, a file or the standard input, the environment, the
// terminal; in that order, each source shown to the next only when it gives nothing.
#include "session/PasswordSource.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace velta;

namespace {

// One case's inputs: the option's value, the file option, what the environment variable holds
// (nullptr for unset, "" for set but empty), whether standard input is a terminal, and whether
// asking is allowed at all.
struct Sources {
    std::optional<QString> value;
    std::optional<QString> file; // "-", a name in the scratch folder, or a path that is absent
    const char* environment = nullptr;
    bool terminal = false;
    bool ask = true;
};

TEST(PasswordSource, TheFirstSourceThatGivesOneWins)
{
    // The files are written before any case runs; "absent" is never written, so the case naming it
    // hits a file that cannot be read.
    const QString dir = test::scratchDir();
    const std::map<QString, QByteArray> files{
        {QStringLiteral("plain"), "s3gredo\nsecond line\n"},
        {QStringLiteral("crlf"), "s3gredo\r\n"},
        {QStringLiteral("blanks"), "  com espaços \n"},
        {QStringLiteral("noBreak"), "s3gredo"},
        {QStringLiteral("empty"), ""},
        {QStringLiteral("emptyLine"), "\nsecond\n"},
    };
    // QFile flushes and closes when f goes out of scope at the end of each pass, so every file is
    // complete before the cases read it.
    for (const auto& [name, bytes] : files) {
        QFile f(QDir(dir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString none = QStringLiteral("<none>");
    const struct {
        const char* what;
        Sources sources;
        QString expected; // none: nothing; "error: TEXT": refused with TEXT in the message
    } cases[] = {
        {"the option", {QStringLiteral("opt"), {}, "env", true}, QStringLiteral("opt")},
        {"an empty option is a given empty secret", {QString(), {}, "env"}, QString()},
        {"option and file", {QStringLiteral("opt"), QStringLiteral("plain")}, QStringLiteral("error: cannot both")},
        {"the file's first line", {{}, QStringLiteral("plain"), "env", true}, QStringLiteral("s3gredo")},
        {"a CRLF file", {{}, QStringLiteral("crlf")}, QStringLiteral("s3gredo")},
        {"blanks are part of it", {{}, QStringLiteral("blanks")}, QStringLiteral("  com espaços ")},
        {"no final line break", {{}, QStringLiteral("noBreak")}, QStringLiteral("s3gredo")},
        {"an empty file", {{}, QStringLiteral("empty")}, QStringLiteral("error: holds no password")},
        {"an empty first line", {{}, QStringLiteral("emptyLine")}, QStringLiteral("error: holds no password")},
        {"a file that is absent", {{}, QStringLiteral("absent")}, QStringLiteral("error: cannot read")},
        {"standard input", {{}, QStringLiteral("-"), "env", true}, QStringLiteral("da entrada")},
        {"the environment", {{}, {}, "do ambiente", true}, QStringLiteral("do ambiente")},
        {"an empty variable is no secret", {{}, {}, "", true}, QStringLiteral("digitada")},
        {"the terminal", {{}, {}, nullptr, true}, QStringLiteral("digitada")},
        {"no terminal", {{}, {}, nullptr, false}, none},
        {"not to be asked", {{}, {}, nullptr, true, false}, none},
    };
    // Each case gets a fresh PasswordSource whose hooks are lambdas over locals: environment
    // records the variable it was asked for, standardInput hands out a two-line buffer,
    // inputIsTerminal gives the case's flag, and askTerminal records its prompt and answers
    // "digitada", so the result shows which source answered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PasswordSource source;
        source.value = c.sources.value;
        // "-" is passed unchanged and stands for standard input; any other name becomes a path in
        // the scratch folder.
        if (c.sources.file)
            source.file = *c.sources.file == QLatin1String("-") ? *c.sources.file
                                                                 : QDir(dir).filePath(*c.sources.file);
        source.ask = c.sources.ask;
        source.prompt = QStringLiteral("Senha de ANA: ");
        QBuffer input;
        input.setData("da entrada\nsegunda\n");
        input.open(QIODevice::ReadOnly);
        QString askedWith;
        QString variable;
        source.environment = [&](const QString& name) {
            variable = name;
            return c.sources.environment ? QString::fromUtf8(c.sources.environment) : QString();
        };
        source.standardInput = [&]() -> QIODevice* { return &input; };
        source.inputIsTerminal = [&] { return c.sources.terminal; };
        source.askTerminal = [&](const QString& prompt) -> std::optional<QString> {
            askedWith = prompt;
            return QStringLiteral("digitada");
        };
        // A refusal arrives as std::runtime_error; its message must hold the text after "error: "
        // (mid(7) skips those seven characters) and mention --password.
        try {
            const std::optional<QString> got = source.read();
            if (c.expected.startsWith(QLatin1String("error: "))) {
                ADD_FAILURE() << "not refused";
            } else {
                EXPECT_EQ(got.value_or(none), c.expected);
            }
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(c.expected.startsWith(QLatin1String("error: ")) && QString::fromUtf8(e.what()).contains(c.expected.mid(7)))
                << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("--password"))) << e.what();
        }
        // The terminal is asked only in the cases it answers, and then with the prompt set above;
        // "no terminal" and "not to be asked" return nothing without prompting.
        if (c.expected == QLatin1String("digitada"))
            EXPECT_EQ(askedWith, QStringLiteral("Senha de ANA: "));
        else
            EXPECT_TRUE(askedWith.isEmpty());
        // The environment is read only when no earlier source gave a secret.
        const bool reachedEnvironment = c.expected == QLatin1String("do ambiente")
            || c.expected == QLatin1String("digitada") || c.expected == none;
        // The variable read is VELTA_PASSWORD; it stays unread whenever the option or a file
        // already gave a secret or a refusal came first.
        EXPECT_EQ(variable, reachedEnvironment ? QStringLiteral("VELTA_PASSWORD") : QString());
    }
}

// "-" for the user's and the role's password reads one line for each, in that order.
TEST(PasswordSource, TwoSecretsFromTheStandardInputTakeOneLineEach)
{
    // One buffer serves both sources, so the order of the reads decides which line each one gets.
    QBuffer input;
    input.setData("da senha\ndo papel\n");
    input.open(QIODevice::ReadOnly);
    PasswordSource user;
    PasswordSource role;
    // The role's source names its own option, and its error below must start with that name.
    role.fileOptionName = QStringLiteral("--role-password-file");
    for (PasswordSource* s : {&user, &role}) {
        s->file = QStringLiteral("-");
        s->standardInput = [&]() -> QIODevice* { return &input; };
    }
    EXPECT_EQ(user.read(), QStringLiteral("da senha"));
    EXPECT_EQ(role.read(), QStringLiteral("do papel"));
    // A third read finds no line left, and the message starts with the role's option name, so the
    // user can tell which secret was missing.
    try {
        role.read();
        ADD_FAILURE() << "read a third line that is not there";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String("--role-password-file"))) << e.what();
    }
}

} // namespace
