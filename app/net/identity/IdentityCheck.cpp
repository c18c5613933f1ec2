#include "net/identity/IdentityCheck.h"

#include "net/OpenSslPointers.h"
#include "net/identity/PemText.h"

#include <QByteArray>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace {

// The certificate from its body, decoded as Qt decodes a certificate's PEM text.
X509Ptr certificateOf(const QString& body) {
    const QByteArray der = QByteArray::fromBase64(body.toLatin1());
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &bytes, long(der.size())));
}

// The private key from its body, read from its PEM text as Qt reads a key.
PkeyPtr privateKeyOf(const QString& body) {
    const QByteArray pem = PemText::privateKeyPem(body).toLatin1();
    const BioPtr source(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!source)
        return PkeyPtr();
    return PkeyPtr(PEM_read_bio_PrivateKey(source.get(), nullptr, nullptr, nullptr));
}

std::optional<QString> failure(const QString& reason) {
    ERR_clear_error();
    return reason;
}

} // namespace

std::optional<QString> identityLoadFailure(const StoredSecurityContext& context) {
    const X509Ptr certificate = certificateOf(context.certificate);
    if (!certificate)
        return failure(QStringLiteral("The stored certificate cannot be loaded"));
    const PkeyPtr key = privateKeyOf(context.privateKey);
    if (!key)
        return failure(QStringLiteral("The stored private key cannot be loaded"));
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        return failure(QStringLiteral("The stored private key is not the stored certificate's"));
    return std::nullopt;
}
