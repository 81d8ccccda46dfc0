/*
 * Wraps OpenSSL's HMAC and PBKDF2 with SHA-256 and builds two things on them: stored password
 * values of the form "pbkdf2-sha256$ROUNDS$SALT$HASH" and the answer to a PostgreSQL role
 * challenge. hashPassword draws a fresh 16-byte salt, and verifyPassword re-derives the hash at
 * the stored length. roleChallengeResponse re-derives the key the server stores, then HMACs the
 * server's nonce with it.
 */
#include "session/PasswordHash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace velta {

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message)
{
    // 32 bytes fits a SHA-256 digest; the buffer is then trimmed to the length OpenSSL reports.
    QByteArray out(32, '\0');
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
         reinterpret_cast<unsigned char*>(out.data()), &length);
    out.resize(int(length));
    return out;
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds,
                        int length)
{
    QByteArray out(length, '\0');
    // Non-positive rounds or length, or an OpenSSL failure, give an empty array.
    if (rounds < 1 || length < 1
        || PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()),
                             int(salt.size()), rounds, EVP_sha256(), length,
                             reinterpret_cast<unsigned char*>(out.data()))
            != 1)
        return {};
    return out;
}

QString hashPassword(const QString& password, int rounds)
{
    QByteArray salt(16, '\0');
    // Four 32-bit words fill the 16-byte salt.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray hash = pbkdf2Sha256(password.toUtf8(), salt, rounds);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool verifyPassword(const QString& password, const QString& stored)
{
    // Base64 never contains '$', so a well-formed value splits into exactly four parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    if (!ok || rounds < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // An undecodable stored hash is empty; PBKDF2 then returns empty, and the isEmpty check below
    // rejects it.
    const QByteArray actual = pbkdf2Sha256(password.toUtf8(), salt, rounds, expected.size());
    // Compared in constant time.
    return !expected.isEmpty() && expected.size() == actual.size()
        && CRYPTO_memcmp(expected.constData(), actual.constData(), size_t(actual.size())) == 0;
}

QByteArray roleChallengeResponse(const QString& password, const QString& challenge)
{
    const QStringList parts = challenge.split(QLatin1Char('$'));
    if (parts.size() != 4)
        return {};
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    const QByteArray nonce = QByteArray::fromHex(parts[3].toLatin1());
    // Rounds are capped at ten million and the nonce must be at least 16 bytes, so a malformed
    // challenge cannot demand unbounded work.
    if (!ok || rounds < 1 || rounds > 10000000 || nonce.size() < 16)
        return {};
    const QByteArray secret = password.toUtf8();
    QByteArray key;
    if (parts[0] == QLatin1String("pbkdf2-sha256")) {
        key = pbkdf2Sha256(secret, QByteArray::fromBase64(parts[2].toLatin1()), rounds);
    } else if (parts[0] == QLatin1String("sha256")) {
        const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
        key = QCryptographicHash::hash(salt + secret, QCryptographicHash::Sha256);
        // The loop starts at 2, so a round count of 1 means just the first hash, and N means N
        // hashes in total.
        for (int i = 2; i <= rounds; ++i)
            key = QCryptographicHash::hash(key + salt, QCryptographicHash::Sha256);
    } else {
        return {};
    }
    // A 32-byte HMAC gives a 64-character hex answer.
    return hmacSha256(key, nonce).toHex();
}

} // namespace velta
