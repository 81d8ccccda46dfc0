#pragma once
// Where a program takes a secret from (a user's password, the role password), so that none has
// to be written on the command line, where every user of the machine sees it (ps, /proc):
//   1. --password PW           the command line (kept for scripts; visible to other users),
//   2. --password-file FILE    the first line of FILE, or of the standard input for "-",
//   3. an environment variable (VELTA_PASSWORD, VELTA_ROLE_PASSWORD),
//   4. a question on the terminal, without echo, when the standard input is one and the secret
//      is needed (a secret with a default is not asked for).
// Depends on Qt Core only: velta-docs and velta-host both use it.
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace velta {

class PasswordSource {
public:
    // How each source is named, for the messages.
    QString optionName = QStringLiteral("--password");
    QString fileOptionName = QStringLiteral("--password-file");
    QString environmentVariable = QStringLiteral("VELTA_PASSWORD");

    // What the command line gave (nullopt: the option was not given).
    std::optional<QString> value;
    std::optional<QString> file;
    // Whether to ask on the terminal when no other source gives the secret.
    bool ask = true;
    // The question ("Senha de ANA: ").
    QString prompt = QStringLiteral("Senha: ");

    // Seams, set by tests: the environment, the standard input, whether it is a terminal, and
    // the question on the terminal (returns nothing when the user ends the input).
    std::function<QString(const QString& name)> environment;
    std::function<QIODevice*()> standardInput;
    std::function<bool()> inputIsTerminal;
    std::function<std::optional<QString>(const QString& prompt)> askTerminal;

    // The secret from the first source that gives one; nothing when none does. Throws
    // std::runtime_error (an English message naming the option) when both the option and the
    // file are given, or the file cannot be read or is empty.
    std::optional<QString> read() const;

    // The role password's source: --role-password, --role-password-file, VELTA_ROLE_PASSWORD,
    // never asked on the terminal (the build's default serves when none is given).
    static PasswordSource rolePassword();
};

// Reads a line from the terminal on the standard input with echo off, after writing `prompt`
// to the standard error. Nothing when the input ends first.
std::optional<QString> askOnTerminal(const QString& prompt);

} // namespace velta
