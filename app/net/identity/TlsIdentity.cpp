/*
 * Turns the stored base64 bodies back into Qt certificate and key objects and puts them into a TLS
 * configuration.
 */
#include "net/identity/TlsIdentity.h"

#include "net/identity/IdentityError.h"
#include "net/identity/PemText.h"

TlsIdentity TlsIdentity::fromContext(const StoredSecurityContext& context) {
    TlsIdentity identity{QSslCertificate(PemText::certificatePem(context.certificate).toLatin1(), QSsl::Pem),
                         QSslKey(PemText::privateKeyPem(context.privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem,
                                 QSsl::PrivateKey)};
    // Qt reports unreadable PEM by a null object, not by an exception, so both objects are tested
    // before they are handed out.
    if (identity.certificate.isNull())
        throw IdentityError("The stored certificate cannot be loaded");
    if (identity.privateKey.isNull())
        throw IdentityError("The stored private key cannot be loaded");
    return identity;
}

void TlsIdentity::applyTo(QSslConfiguration& configuration) const {
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(privateKey);
}
