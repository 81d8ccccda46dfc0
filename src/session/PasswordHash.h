#pragma once
// Salted, slow password hashes for the users and roles of the embedded database.
#include <QByteArray>
#include <QString>

namespace velta {

// PBKDF2 with HMAC-SHA-256.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds,
                        int length = 32);

// "pbkdf2-sha256$ROUNDS$SALT$HASH" (salt and hash in base64) with a fresh random salt.
QString hashPassword(const QString& password, int rounds = 20000);
// True when the password matches a value made by hashPassword (false for malformed values).
bool verifyPassword(const QString& password, const QString& stored);

} // namespace velta
