#include "net/identity/CertificateFactory.h"

#include "net/OpenSslPointers.h"
#include "net/identity/IdentityError.h"
#include "net/identity/PemText.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <string>

namespace CertificateFactory {

namespace {

// Throws with OpenSSL's own reason when a step failed.
void check(bool ok, const char* step) {
    if (ok)
        return;
    std::string message = std::string("Device identity: ") + step + " failed";
    if (const unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        message += std::string(" (") + reason + ")";
    }
    ERR_clear_error();
    throw IdentityError(message);
}

PkeyPtr generateRsaKey() {
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    check(context != nullptr, "RSA context");
    check(EVP_PKEY_keygen_init(context.get()) > 0, "RSA key generation set-up");
    check(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 2048) > 0, "RSA key size");
    BignumPtr exponent(BN_new());
    check(exponent && BN_set_word(exponent.get(), RSA_F4) == 1, "RSA exponent");
    check(EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) > 0, "RSA exponent");
    EVP_PKEY* key = nullptr;
    check(EVP_PKEY_generate(context.get(), &key) > 0, "RSA key generation");
    return PkeyPtr(key);
}

// Issuer and subject alike: the common name, then organisation, unit, locality, state and country,
// each present with an empty value, in RDNs of their own.
NamePtr certificateName() {
    struct Attribute {
        int nid;
        QString value;
    };
    const Attribute attributes[] = {
        {NID_commonName, QString::fromLatin1(appName)},
        {NID_organizationName, {}},
        {NID_organizationalUnitName, {}},
        {NID_localityName, {}},
        {NID_stateOrProvinceName, {}},
        {NID_countryName, {}},
    };
    NamePtr name(X509_NAME_new());
    check(name != nullptr, "certificate name");
    for (const Attribute& attribute : attributes) {
        // A value of ASCII characters only is a printable string, any other a UTF-8 string. The
        // type is given directly, not as a "multi-byte" request, so OpenSSL keeps the empty values
        // that its size table would refuse.
        bool ascii = true;
        for (QChar c : attribute.value)
            ascii = ascii && c.unicode() < 0x80;
        const QByteArray bytes = attribute.value.toUtf8();
        const int type = ascii ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING;
        check(X509_NAME_add_entry_by_NID(name.get(), attribute.nid, type,
                                         reinterpret_cast<const unsigned char*>(bytes.constData()),
                                         int(bytes.size()), -1, 0) == 1,
              "certificate name attribute");
    }
    return name;
}

X509Ptr selfSignedCertificate(EVP_PKEY* key) {
    X509Ptr certificate(X509_new());
    check(certificate != nullptr, "certificate");
    check(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "certificate version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1) == 1, "certificate serial");
    const NamePtr name = certificateName();
    check(X509_set_subject_name(certificate.get(), name.get()) == 1, "certificate subject");
    check(X509_set_issuer_name(certificate.get(), name.get()) == 1, "certificate issuer");
    // Both ends are taken from one reading of the clock.
    time_t now = time(nullptr);
    check(X509_time_adj_ex(X509_getm_notBefore(certificate.get()), 0, 0, &now) != nullptr,
          "certificate validity start");
    check(X509_time_adj_ex(X509_getm_notAfter(certificate.get()), int(validityDays), 0, &now) != nullptr,
          "certificate validity end");
    check(X509_set_pubkey(certificate.get(), key) == 1, "certificate public key");
    check(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "certificate signature");
    return certificate;
}

QString bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QString::fromLatin1(data, length);
}

} // namespace

StoredSecurityContext createSecurityContext() {
    const PkeyPtr key = generateRsaKey();
    const X509Ptr certificate = selfSignedCertificate(key.get());

    // The "traditional" form of an RSA key is PKCS#1; both writers cut the base64 at 64 characters.
    BioPtr keyPem(BIO_new(BIO_s_mem()));
    check(keyPem && PEM_write_bio_PrivateKey_traditional(keyPem.get(), key.get(), nullptr, nullptr, 0,
                                                         nullptr, nullptr) == 1,
          "private key PEM");
    BioPtr certificatePem(BIO_new(BIO_s_mem()));
    check(certificatePem && PEM_write_bio_X509(certificatePem.get(), certificate.get()) == 1,
          "certificate PEM");

    const QString certificateText = bioText(certificatePem.get());
    return StoredSecurityContext{PemText::pemBody(bioText(keyPem.get())), PemText::pemBody(certificateText),
                                 PemText::certificateFingerprint(certificateText)};
}

} // namespace CertificateFactory
