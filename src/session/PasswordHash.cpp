#include "session/PasswordHash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace velta {

namespace {

constexpr int kBlock = 64; // SHA-256 block size

class HmacSha256 {
public:
    explicit HmacSha256(QByteArray key)
    {
        if (key.size() > kBlock)
            key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        key.resize(kBlock, '\0');
        inner_ = key;
        outer_ = key;
        for (int i = 0; i < kBlock; ++i) {
            inner_[i] = char(inner_[i] ^ 0x36);
            outer_[i] = char(outer_[i] ^ 0x5c);
        }
    }
    QByteArray operator()(const QByteArray& message)
    {
        hash_.reset();
        hash_.addData(inner_);
        hash_.addData(message);
        const QByteArray innerDigest = hash_.result();
        hash_.reset();
        hash_.addData(outer_);
        hash_.addData(innerDigest);
        return hash_.result();
    }

private:
    QByteArray inner_;
    QByteArray outer_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
};

} // namespace

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message)
{
    return HmacSha256(key)(message);
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds,
                        int length)
{
    HmacSha256 hmac(password);
    QByteArray out;
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray message = salt;
        message.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8))
            .append(char(block));
        QByteArray u = hmac(message);
        QByteArray t = u;
        for (int i = 1; i < rounds; ++i) {
            u = hmac(u);
            for (int j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        out += t;
    }
    return out.left(length);
}

QString hashPassword(const QString& password, int rounds)
{
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray hash = pbkdf2Sha256(password.toUtf8(), salt, rounds);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool verifyPassword(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    if (!ok || rounds < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = pbkdf2Sha256(password.toUtf8(), salt, rounds, expected.size());
    // Compare without an early exit.
    unsigned char diff = expected.size() == actual.size() ? 0 : 1;
    for (int i = 0; i < qMin(expected.size(), actual.size()); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ actual[i]);
    return diff == 0 && !expected.isEmpty();
}

QByteArray roleChallengeResponse(const QString& password, const QString& challenge)
{
    const QStringList parts = challenge.split(QLatin1Char('$'));
    if (parts.size() != 4)
        return {};
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    const QByteArray nonce = QByteArray::fromHex(parts[3].toLatin1());
    if (!ok || rounds < 1 || rounds > 10000000 || nonce.size() < 16)
        return {};
    const QByteArray secret = password.toUtf8();
    QByteArray key;
    if (parts[0] == QLatin1String("pbkdf2-sha256")) {
        key = pbkdf2Sha256(secret, QByteArray::fromBase64(parts[2].toLatin1()), rounds);
    } else if (parts[0] == QLatin1String("sha256")) {
        const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
        key = QCryptographicHash::hash(salt + secret, QCryptographicHash::Sha256);
        for (int i = 2; i <= rounds; ++i)
            key = QCryptographicHash::hash(key + salt, QCryptographicHash::Sha256);
    } else {
        return {};
    }
    return hmacSha256(key, nonce).toHex();
}

} // namespace velta
