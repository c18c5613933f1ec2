/*
 * Filters the TLS library's supported suites by protocol and, for TLS 1.2, by key exchange and
 * encryption, keeping their order.
 */
#include "net/server/TlsCipherSuites.h"

#include <QSslConfiguration>

namespace {

bool isEcdheAead(const QSslCipher& cipher) {
    // Matched by prefix below, because the name can carry a key size, as in AESGCM(256).
    const QString encryption = cipher.encryptionMethod();
    return cipher.keyExchangeMethod() == u"ECDH" &&
           (encryption.startsWith(u"AESGCM") || encryption.startsWith(u"CHACHA20"));
}

} // namespace

QList<QSslCipher> serverCipherSuites() {
    QList<QSslCipher> suites;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        if (cipher.protocol() == QSsl::TlsV1_3 || (cipher.protocol() == QSsl::TlsV1_2 && isEcdheAead(cipher)))
            suites.append(cipher);
    }
    return suites;
}
