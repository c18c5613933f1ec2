#include "core/wire/FormatError.h"
#include "net/identity/IdentityError.h"
#include "net/identity/PemText.h"
#include "net/identity/StoredSecurityContext.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(IdentityPem, BodyIsTheBase64TextOnOneLineWhateverTheLineEnds) {
    struct Case {
        const char* name;
        QString pem;
    };
    const Case cases[] = {
        {"LF", QStringLiteral("-----BEGIN CERTIFICATE-----\nQUJD\nREVG\n-----END CERTIFICATE-----\n")},
        {"CRLF and trailing empty line",
         QStringLiteral("-----BEGIN CERTIFICATE-----\r\nQUJD\r\nREVG\r\n-----END CERTIFICATE-----\r\n\r\n")},
        {"mixed, as rebuilt for TLS",
         QStringLiteral("-----BEGIN CERTIFICATE-----\nQUJD\r\nREVG\n-----END CERTIFICATE-----")},
        {"empty lines inside", QStringLiteral("\n\nQUJD\n\nREVG\n\n")},
        {"bare body", QStringLiteral("QUJDREVG")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PemText::pemBody(c.pem), QStringLiteral("QUJDREVG")) << c.name;
}

TEST(IdentityPem, RebuiltTextsCutTheBodyIn64CharacterLines) {
    QString body;
    for (int i = 0; i < 1000; ++i)
        body += QChar(u'A' + i % 26);

    const QString certificate = PemText::certificatePem(body);
    ASSERT_TRUE(certificate.startsWith(QStringLiteral("-----BEGIN CERTIFICATE-----\n")));
    ASSERT_TRUE(certificate.endsWith(QStringLiteral("\n-----END CERTIFICATE-----")));
    const QString certificateInside =
        certificate.sliced(28, certificate.size() - 28 - 26); // without "BEGIN...\n" and "\nEND..."
    const QStringList certificateLines = certificateInside.split(QStringLiteral("\r\n"));
    // 1000 = 15 * 64 + 40
    ASSERT_EQ(certificateLines.size(), 16);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(certificateLines[i].size(), 64) << i;
    EXPECT_EQ(certificateLines[15].size(), 40);
    EXPECT_EQ(certificateLines.join(QString()), body);

    const QString key = PemText::privateKeyPem(body);
    ASSERT_TRUE(key.startsWith(QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n")));
    ASSERT_TRUE(key.endsWith(QStringLiteral("\n-----END RSA PRIVATE KEY-----")));
    const QStringList keyLines = key.split(u'\n');
    ASSERT_EQ(keyLines.size(), 18); // armour, 15 full lines, the rest, armour
    for (int i = 1; i <= 15; ++i)
        EXPECT_EQ(keyLines[i].size(), 64) << i;
    EXPECT_EQ(keyLines[16].size(), 40);

    EXPECT_EQ(PemText::pemBody(certificate), body);
    EXPECT_EQ(PemText::pemBody(key), body);
}

TEST(IdentityPem, FingerprintIsLowerCaseSha1OfTheDecodedBody) {
    const QByteArray der = QByteArrayLiteral("\x30\x03\x02\x01\x01 any DER bytes \xff\xfe");
    const QString body = QString::fromLatin1(der.toBase64());
    const QString fingerprint = PemText::certificateFingerprint(PemText::certificatePem(body));
    EXPECT_EQ(fingerprint,
              QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(fingerprint.size(), 40);
    EXPECT_EQ(fingerprint, fingerprint.toLower());

    for (const QString& broken :
         {QString(), QStringLiteral("not*base64"), QStringLiteral("-----BEGIN X-----\n")})
        EXPECT_THROW(PemText::certificateFingerprint(broken), IdentityError) << broken.toStdString();
}

TEST(IdentityRecord, MapsToJsonInFieldOrderAndBack) {
    const StoredSecurityContext context{QStringLiteral("S2V5"), QStringLiteral("Q2VydA=="),
                                        QStringLiteral("0123456789abcdef0123456789abcdef01234567")};
    const QByteArray json = StoredSecurityContextMapper::toJson(context);
    EXPECT_EQ(
        json,
        R"({"privateKey":"S2V5","certificate":"Q2VydA==","certificateHash":"0123456789abcdef0123456789abcdef01234567"})");
    EXPECT_EQ(StoredSecurityContextMapper::fromJson(QJsonDocument::fromJson(json).object()), context);

    for (const char* broken : {R"({"privateKey":"a","certificate":"b"})",
                               R"({"privateKey":"a","certificate":"b","certificateHash":1})"})
        EXPECT_THROW(StoredSecurityContextMapper::fromJson(QJsonDocument::fromJson(broken).object()),
                     FormatError)
            << broken;
}

TEST(IdentityRecord, EqualityAndHashCoverEveryFieldAndTheTextHidesTheKey) {
    const StoredSecurityContext context{QStringLiteral("secret-key-body"), QStringLiteral("cert"),
                                        QStringLiteral("fp")};
    StoredSecurityContext otherKey = context;
    otherKey.privateKey = QStringLiteral("other");
    StoredSecurityContext otherCertificate = context;
    otherCertificate.certificate = QStringLiteral("other");
    StoredSecurityContext otherHash = context;
    otherHash.certificateHash = QStringLiteral("other");
    for (const StoredSecurityContext& other : {otherKey, otherCertificate, otherHash}) {
        EXPECT_NE(other, context);
        EXPECT_NE(qHash(other), qHash(context));
    }
    EXPECT_EQ(StoredSecurityContext(context), context);
    EXPECT_EQ(qHash(StoredSecurityContext(context)), qHash(context));

    const QString text = context.toString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret-key-body")));
    EXPECT_TRUE(text.contains(QStringLiteral("cert")));
    EXPECT_TRUE(text.contains(QStringLiteral("fp")));
}

} // namespace
