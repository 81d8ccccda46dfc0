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

// HMAC with SHA-256.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);

// The answer to a role's challenge on PostgreSQL, so that the password itself never reaches the
// server: the challenge is "ALGORITHM$ROUNDS$SALT$NONCE" (NONCE in hex), the answer
// HMAC-SHA-256(hash of the password under the stored salt and rounds, nonce) in hex.
// ALGORITHM is "pbkdf2-sha256" (salt in base64, as hashPassword stores it) or "sha256" (salt in
// hex: SHA-256 of salt and password, then of the digest and salt for each further round, as
// databases made before the challenge stored it). Empty for a malformed challenge.
QByteArray roleChallengeResponse(const QString& password, const QString& challenge);

} // namespace velta
