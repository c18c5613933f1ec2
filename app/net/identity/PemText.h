#pragma once

#include <QString>

// The PEM texts of the identity: stored as one-line base64 bodies, rebuilt with their armour for
// the TLS contexts of the server and the peer clients.
namespace PemText {

// The base64 body of a PEM text on one line: armour lines and empty lines dropped, "\r\n" and "\n"
// line ends alike.
QString pemBody(const QString& pem);

// The certificate PEM of a body: the armour lines around 64-character pieces.
QString certificatePem(const QString& body);

// The PKCS#1 RSA private key PEM of a body, cut like the certificate.
QString privateKeyPem(const QString& body);

// The fingerprint of a certificate PEM: SHA-1 of its DER bytes as 40 lower-case hexadecimal
// characters. Throws IdentityError when the body is not valid base64.
QString certificateFingerprint(const QString& pem);

} // namespace PemText
