/*
 * Resolves a secret from, in order, the option's value, a file or the standard input, an
 * environment variable, and a no-echo question on the terminal, and returns nothing when no source
 * gives one or asking is not allowed. Each outside source (environment, standard input, terminal
 * test, terminal question) goes through its std::function seam when one is set, and through the
 * process's own otherwise. Mistakes in what the user gave are thrown as std::runtime_error by
 * refuse, so read() either returns or throws.
 */
#include "session/PasswordSource.h"

#include <QFile>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace velta {

namespace {

[[noreturn]] void refuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// The first line, without its line break (blanks are part of a secret).
QString firstLine(QByteArray bytes)
{
    // Example: "pw\r\nnext" is cut at the first \n to "pw\r", and then the \r of a Windows line
    // end is chopped, giving "pw". Blanks are kept.
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

QIODevice* processInput()
{
    // The static QFile wraps stdin once and stays open for the process, so a second read of "-"
    // continues after the line the first one took.
    static QFile in;
    if (!in.isOpen())
        in.open(stdin, QIODevice::ReadOnly);
    return &in;
}

} // namespace

PasswordSource PasswordSource::rolePassword()
{
    PasswordSource role;
    role.optionName = QStringLiteral("--role-password");
    role.fileOptionName = QStringLiteral("--role-password-file");
    role.environmentVariable = QStringLiteral("VELTA_ROLE_PASSWORD");
    role.ask = false;
    return role;
}

std::optional<QString> PasswordSource::read() const
{
    // Checked first so that giving both is an error, even though the value alone would win.
    if (value && file)
        refuse(QStringLiteral("%1 and %2 cannot both be given").arg(optionName, fileOptionName));
    if (value)
        return *value;
    if (file) {
        QByteArray bytes;
        if (*file == QLatin1String("-")) {
            QIODevice* in = standardInput ? standardInput() : processInput();
            // One line: the rest of the input is left for whoever reads it next.
            bytes = in ? in->readLine() : QByteArray();
        } else {
            QFile f(*file);
            if (!f.open(QIODevice::ReadOnly))
                refuse(QStringLiteral("%1: cannot read '%2': %3").arg(fileOptionName, *file, f.errorString()));
            bytes = f.readLine();
        }
        const QString secret = firstLine(bytes);
        // An empty first line, an empty file and a standard input that has already ended all land
        // here, so they are errors and not a fall-through to the environment.
        if (secret.isEmpty())
            refuse(QStringLiteral("%1: '%2' holds no password on its first line").arg(fileOptionName, *file));
        return secret;
    }
    const QString fromEnvironment = environment ? environment(environmentVariable)
                                                : qEnvironmentVariable(environmentVariable.toUtf8().constData());
    // An empty variable counts as unset and falls through to the question.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (!ask)
        return std::nullopt;
    // With no terminal on the standard input, no question is put and the caller gets nothing.
    const bool terminal = inputIsTerminal ? inputIsTerminal() : isatty(STDIN_FILENO) == 1;
    if (!terminal)
        return std::nullopt;
    return askTerminal ? askTerminal(prompt) : askOnTerminal(prompt);
}

std::optional<QString> askOnTerminal(const QString& prompt)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    // tcgetattr fails when stdin is not a terminal; echo is then left alone, but the line is still
    // read.
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the newline, so later output starts on a fresh line although the
        // typed characters stay hidden.
        silent.c_lflag |= ECHONL;
        // TCSAFLUSH discards input that was typed before the prompt appeared.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    // got tells an empty line (Enter alone, which gives an empty string) apart from input that
    // ends before any character (which gives nothing).
    bool got = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        got = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!got)
        return std::nullopt;
    return firstLine(QByteArray::fromStdString(line));
}

} // namespace velta
