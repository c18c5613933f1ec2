#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// This device's identity as it is kept: the PKCS#1 RSA private key and the self-signed certificate,
// each as the one-line base64 body of its PEM text, and the certificate's fingerprint (SHA-1 of the
// DER bytes, 40 lower-case hexadecimal characters).
struct StoredSecurityContext {
    QString privateKey;
    QString certificate;
    QString certificateHash;

    bool operator==(const StoredSecurityContext&) const = default;

    // The text form for logs and diagnostics. The private key is never written out: only whether
    // one is present.
    QString toString() const;
};

size_t qHash(const StoredSecurityContext& context, size_t seed = 0);

// The JSON form with the keys privateKey, certificate and certificateHash, in that order.
namespace StoredSecurityContextMapper {

QByteArray toJson(const StoredSecurityContext& context);

// Every key must be present and hold a text; other keys are ignored. Throws FormatError otherwise.
StoredSecurityContext fromJson(const QJsonObject& object);

} // namespace StoredSecurityContextMapper
