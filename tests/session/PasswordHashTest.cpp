// Password hashes and the answer to a role's challenge, against values computed independently
// (RFC 4231 and RFC 7914 vectors, Python's hashlib and hmac for the answers).
#include "session/PasswordHash.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velta;

namespace {

TEST(PasswordHash, HmacAndPbkdf2MatchPublishedVectors)
{
    EXPECT_EQ(hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    EXPECT_EQ(pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    const QString stored = hashPassword(QStringLiteral("segredo"), 100);
    EXPECT_TRUE(verifyPassword(QStringLiteral("segredo"), stored));
    EXPECT_FALSE(verifyPassword(QStringLiteral("segredO"), stored));
}

TEST(PasswordHash, ChallengeAnswersForBothStoredForms)
{
    const QString password = QStringLiteral("Ségredo"); // UTF-8 on the wire
    const QString nonce
        = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(roleChallengeResponse(
                  password, QStringLiteral("pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$") + nonce),
              QByteArray("ea5d352a3fc99f0c6e15c6a2934d610998aedd22a4e4f0ff9ddae612d861ac4d"));
    EXPECT_EQ(roleChallengeResponse(
                  password, QStringLiteral("sha256$1000$30313233343536373839616263646566$") + nonce),
              QByteArray("4cda66cbf5fc56b4c694140d62fbf465adcd05360d8e1cff45feb509ca550d1c"));

    // Anything else gets no answer, so the password is never used on a malformed challenge.
    const QString malformed[] = {
        QString(),
        QStringLiteral("pbkdf2-sha256$1000$MDEy"),                       // no nonce
        QStringLiteral("md5$1000$MDEy$") + nonce,                        // unknown algorithm
        QStringLiteral("pbkdf2-sha256$0$MDEy$") + nonce,                 // no rounds
        QStringLiteral("pbkdf2-sha256$x$MDEy$") + nonce,                 // rounds not a number
        QStringLiteral("pbkdf2-sha256$99999999$MDEy$") + nonce,          // rounds out of bounds
        QStringLiteral("pbkdf2-sha256$1000$MDEy$0001"),                  // nonce too short
        QStringLiteral("pbkdf2-sha256$1000$MDEy$") + nonce + QStringLiteral("$x"),
    };
    for (const QString& challenge : malformed)
        EXPECT_TRUE(roleChallengeResponse(password, challenge).isEmpty()) << challenge.toStdString();
}

} // namespace
