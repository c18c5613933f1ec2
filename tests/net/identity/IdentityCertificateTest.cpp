/*
 * Generates one device identity and examines it from several sides: with OpenSSL's own functions,
 * with the openssl command, and in a real Qt TLS handshake. The tests share that identity through
 * static fields and must leave it unchanged. What they fix is the exact shape of the certificate,
 * its key and its SHA-1 fingerprint, which is the value peers are compared by. The last tests
 * cover deferred creation and the freshness of a second generation.
 */
#include "net/identity/DeferredTlsIdentity.h"
#include "net/identity/IdentityError.h"
#include "net/identity/PemText.h"
#include "net/identity/SecurityContext.h"
#include "support/TestSupport.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDateTime>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

X509Ptr parseCertificate(const QString& body) {
    const QByteArray der = QByteArray::fromBase64(body.toLatin1());
    // d2i_X509 moves the pointer it is given past what it read, so it gets a separate one and the
    // byte array stays the owner. Bytes that do not parse give a null pointer, which callers
    // assert on.
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, der.size()), X509_free);
}

// Reads the key through the PKCS#1 ("RSA PRIVATE KEY") decoder only.
PkeyPtr parsePkcs1Key(const QString& body) {
    const QByteArray der = QByteArray::fromBase64(body.toLatin1());
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return PkeyPtr(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &data, der.size()), EVP_PKEY_free);
}

class IdentityCertificate : public ::testing::Test {
protected:
    // Key generation is slow under the sanitizers: one identity serves every test here.
    static void SetUpTestSuite() {
        // The clock is read on both sides of the generation, so the validity test can bound
        // notBefore without knowing the exact second.
        before = QDateTime::currentSecsSinceEpoch();
        // Runs the event loop until the coroutine has finished, because the suite setup itself
        // cannot co_await.
        context = new StoredSecurityContext(QCoro::waitFor(generateSecurityContext()));
        after = QDateTime::currentSecsSinceEpoch();
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }

    static inline StoredSecurityContext* context = nullptr;
    static inline qint64 before = 0;
    static inline qint64 after = 0;
};

TEST_F(IdentityCertificate, HasTheFixedVersionSerialAlgorithmAndNoExtensions) {
    const X509Ptr certificate = parseCertificate(context->certificate);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(X509_get_version(certificate.get()), X509_VERSION_3);
    // The serial is the same for each generated certificate, so it cannot be used to tell two
    // devices apart.
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(certificate.get())), 1);
    EXPECT_EQ(X509_get_signature_nid(certificate.get()), NID_sha256WithRSAEncryption);
    EXPECT_EQ(X509_get_ext_count(certificate.get()), 0);

    // The algorithm identifier carries an explicit NULL parameter.
    const X509_ALGOR* algorithm = nullptr;
    // The algorithm still belongs to the certificate and must not be freed; it is valid as long as
    // the certificate is.
    X509_get0_signature(nullptr, &algorithm, certificate.get());
    int parameterType = 0;
    X509_ALGOR_get0(nullptr, &parameterType, nullptr, algorithm);
    EXPECT_EQ(parameterType, V_ASN1_NULL);
}

TEST_F(IdentityCertificate, NamesIssuerAndSubjectAlikeInTheFixedOrderWithPrintableStrings) {
    const X509Ptr certificate = parseCertificate(context->certificate);
    ASSERT_TRUE(certificate);
    struct Expected {
        int nid;
        QByteArray value;
    };
    // The five empty attributes have to be present with a zero-length value. Leaving them out
    // would change the encoded name, and with it the fingerprint.
    const Expected expected[] = {
        {NID_commonName, "Vistaro"}, {NID_organizationName, ""},    {NID_organizationalUnitName, ""},
        {NID_localityName, ""},      {NID_stateOrProvinceName, ""}, {NID_countryName, ""},
    };
    for (const X509_NAME* name :
         {X509_get_subject_name(certificate.get()), X509_get_issuer_name(certificate.get())}) {
        ASSERT_EQ(X509_NAME_entry_count(name), 6);
        for (int i = 0; i < 6; ++i) {
            const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
            EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), expected[i].nid) << i;
            // Entries that share one RDN report the same set index. With six attributes in
            // separate RDNs the indexes run from 0 to 5, just like i.
            EXPECT_EQ(X509_NAME_ENTRY_set(entry), i) << "each attribute in an RDN of its own";
            const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
            // The string type is part of the DER bytes, so a UTF8String with the same text would
            // still be a different certificate.
            EXPECT_EQ(ASN1_STRING_type(value), V_ASN1_PRINTABLESTRING) << i;
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                 ASN1_STRING_length(value)),
                      expected[i].value)
                << i;
        }
    }
    EXPECT_EQ(
        X509_NAME_cmp(X509_get_subject_name(certificate.get()), X509_get_issuer_name(certificate.get())), 0);
}

TEST_F(IdentityCertificate, IsValidFromNowFor15330Days) {
    const X509Ptr certificate = parseCertificate(context->certificate);
    ASSERT_TRUE(certificate);
    // ASN1_TIME_to_tm gives UTC, so timegm is needed to convert back; mktime would shift the
    // result by the local time zone.
    const auto seconds = [](const ASN1_TIME* time) {
        struct tm parts {};
        EXPECT_EQ(ASN1_TIME_to_tm(time, &parts), 1);
        return qint64(timegm(&parts));
    };
    const qint64 notBefore = seconds(X509_get0_notBefore(certificate.get()));
    const qint64 notAfter = seconds(X509_get0_notAfter(certificate.get()));
    EXPECT_GE(notBefore, before);
    EXPECT_LE(notBefore, after);
    // 15330 days of 86400 seconds make 1,324,512,000 seconds, and the difference must match to the
    // second.
    EXPECT_EQ(notAfter - notBefore, qint64(15330) * 24 * 3600);
}

TEST_F(IdentityCertificate, CarriesAnRsa2048KeyWithExponent65537ThatSignedIt) {
    const X509Ptr certificate = parseCertificate(context->certificate);
    ASSERT_TRUE(certificate);
    // Borrowed from the certificate, so it is not freed here, unlike the exponent below.
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate.get());
    ASSERT_NE(publicKey, nullptr);
    EXPECT_EQ(EVP_PKEY_get_base_id(publicKey), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(publicKey), 2048);
    // It starts as null so that the call allocates the number, which the test then owns and
    // releases with BN_free.
    BIGNUM* exponent = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(publicKey, OSSL_PKEY_PARAM_RSA_E, &exponent), 1);
    EXPECT_EQ(BN_get_word(exponent), 65537u);
    BN_free(exponent);

    // Checks the signature with the certificate's own public key; it does not look at dates or
    // names.
    EXPECT_EQ(X509_verify(certificate.get(), publicKey), 1) << "self-signed";
    const PkeyPtr privateKey = parsePkcs1Key(context->privateKey);
    ASSERT_TRUE(privateKey) << "the stored key is a PKCS#1 RSAPrivateKey";
    // Compares the public half of the stored key with the one in the certificate, which shows the
    // two were stored as a pair.
    EXPECT_EQ(X509_check_private_key(certificate.get(), privateKey.get()), 1);
}

TEST_F(IdentityCertificate, FingerprintIsSha1OfTheDerAsOpensslPrintsIt) {
    const QByteArray der = QByteArray::fromBase64(context->certificate.toLatin1());
    // The fingerprint is taken three ways that must agree: over the decoded DER here, through
    // PemText from the PEM text, and by the openssl command further down.
    EXPECT_EQ(context->certificateHash,
              QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(context->certificateHash,
              PemText::certificateFingerprint(PemText::certificatePem(context->certificate)));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("device.pem")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PemText::certificatePem(context->certificate).toLatin1());
    // Closing flushes the text to disk, so the openssl process finds the whole file.
    file.close();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                   QStringLiteral("-sha1"), QStringLiteral("-in"), file.fileName()});
    // Also fails when the openssl command is not installed, since the process then never starts.
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    // "SHA1 Fingerprint=AB:CD:..." in upper case with colons.
    QString printed = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    // "SHA1 Fingerprint=AB:CD" becomes "abcd", the lower-case form without colons that
    // certificateHash uses.
    printed = printed.mid(printed.indexOf(u'=') + 1).remove(u':').toLower();
    EXPECT_EQ(context->certificateHash, printed);
}

TEST_F(IdentityCertificate, RebuiltPemTextsLoadIntoQtTls) {
    const TlsIdentity identity = TlsIdentity::fromContext(*context);
    // Qt hashes the certificate it loaded, so this shows that rebuilding the PEM from the stored
    // base64 text lost nothing.
    EXPECT_EQ(QString::fromLatin1(identity.certificate.digest(QCryptographicHash::Sha1).toHex()),
              context->certificateHash);
    EXPECT_EQ(identity.privateKey.algorithm(), QSsl::Rsa);
    EXPECT_EQ(identity.privateKey.type(), QSsl::PrivateKey);
    EXPECT_EQ(identity.privateKey.length(), 2048);

    QSslConfiguration configuration;
    identity.applyTo(configuration);
    EXPECT_EQ(configuration.localCertificate(), identity.certificate);
    EXPECT_EQ(configuration.privateKey(), identity.privateKey);
}

TEST_F(IdentityCertificate, ServesATlsHandshakeWhosePeerCertificateHasTheFingerprint) {
    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    TlsIdentity::fromContext(*context).applyTo(configuration);
    server.setSslConfiguration(configuration);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    QSslSocket client;
    // QueryPeer asks for the server's certificate without failing on a self-signed one. The
    // default mode for clients would end the handshake; the identity is checked by fingerprint
    // afterwards.
    client.setPeerVerifyMode(QSslSocket::QueryPeer);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    // Server and client live in the same thread, so both need the event loop to run while the test
    // waits.
    ASSERT_TRUE(waitUntil([&] { return client.isEncrypted(); }, 20000)) << client.errorString().toStdString();
    EXPECT_EQ(QString::fromLatin1(client.peerCertificate().digest(QCryptographicHash::Sha1).toHex()),
              context->certificateHash);
}

// The clients' identity is made on first use, once; a failure to make it is retried on the next use.
TEST_F(IdentityCertificate, ADeferredIdentityIsMadeOnFirstUseOnly) {
    int made = 0;
    bool loadable = false;
    // The lambda holds references to made and loadable, which are declared first so that they
    // outlive it.
    const DeferredTlsIdentity deferred([&] {
        ++made;
        if (!loadable)
            throw IdentityError("The stored private key cannot be loaded");
        return TlsIdentity::fromContext(*context);
    });
    // Building the holder must not call the maker yet.
    EXPECT_EQ(made, 0);
    EXPECT_THROW(deferred.get(), IdentityError);
    loadable = true;
    EXPECT_EQ(QString::fromLatin1(deferred.get().certificate.digest(QCryptographicHash::Sha1).toHex()),
              context->certificateHash);
    deferred.get();
    // The failed attempt counts one and the successful one two; the last get() returns the kept
    // identity and adds nothing.
    EXPECT_EQ(made, 2);
}

TEST_F(IdentityCertificate, EachGenerationMakesANewKeyAndCertificate) {
    // Makes a second identity of its own, since comparing needs two; the shared one is left as it
    // is.
    const StoredSecurityContext other = QCoro::waitFor(generateSecurityContext());
    EXPECT_NE(other.privateKey, context->privateKey);
    EXPECT_NE(other.certificateHash, context->certificateHash);
}

} // namespace
