#include "net/server/ServerTlsContext.h"

#include <QSslCipher>
#include <QSslKey>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace {

// OpenSSL reads this much of a connection at a time: a large body arrives in fewer receives.
constexpr size_t readAheadBytes = 64 * 1024;

constexpr unsigned char sessionContext[] = "vistaro-server";

// Client certificates are self-signed by design; what one proves is checked per route, so none is
// refused here.
int acceptAnyClientCertificate(int, X509_STORE_CTX*) {
    return 1;
}

QString withOpenSslReason(const char* what) {
    const QString reason = lastOpenSslReason();
    return reason.isEmpty() ? QString::fromLatin1(what)
                            : QString::fromLatin1(what) + QStringLiteral(": ") + reason;
}

bool useCertificateAndKey(SSL_CTX* context, const QSslConfiguration& tls) {
    const QByteArray der = tls.localCertificate().toDer();
    const auto* derData = reinterpret_cast<const unsigned char*>(der.constData());
    const X509Ptr certificate(d2i_X509(nullptr, &derData, long(der.size())));
    if (!certificate || SSL_CTX_use_certificate(context, certificate.get()) != 1)
        return false;
    QByteArray pem = tls.privateKey().toPem();
    const BioPtr pemText(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    const PkeyPtr key(pemText ? PEM_read_bio_PrivateKey(pemText.get(), nullptr, nullptr, nullptr) : nullptr);
    pem.fill('\0');
    return key && SSL_CTX_use_PrivateKey(context, key.get()) == 1 && SSL_CTX_check_private_key(context) == 1;
}

bool useCiphers(SSL_CTX* context, const QSslConfiguration& tls) {
    QByteArrayList tls12;
    QByteArrayList tls13;
    for (const QSslCipher& cipher : tls.ciphers())
        (cipher.protocol() == QSsl::TlsV1_3 ? tls13 : tls12).append(cipher.name().toLatin1());
    return SSL_CTX_set_cipher_list(context, tls12.join(':').constData()) == 1 &&
           SSL_CTX_set_ciphersuites(context, tls13.join(':').constData()) == 1;
}

} // namespace

SslContextPtr makeServerTlsContext(const QSslConfiguration& tls, QString* reason) {
    ERR_clear_error();
    SslContextPtr context(SSL_CTX_new(TLS_server_method()));
    if (!context) {
        *reason = withOpenSslReason("TLS cannot be set up");
        return nullptr;
    }
    SSL_CTX* ctx = context.get();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A peer's end without TLS's close notice is an end like any other: every body is framed by its
    // length, so a cut one is told from a whole one anyway.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                 SSL_OP_NO_COMPRESSION | SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, readAheadBytes);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, acceptAnyClientCertificate);
    SSL_CTX_set_session_id_context(ctx, sessionContext, sizeof sessionContext - 1);
    if (!useCertificateAndKey(ctx, tls)) {
        *reason = withOpenSslReason("The server's certificate or key cannot be used");
        return nullptr;
    }
    if (!useCiphers(ctx, tls)) {
        *reason = withOpenSslReason("The server's cipher suites cannot be set");
        return nullptr;
    }
    return context;
}

QString lastOpenSslReason() {
    const unsigned long error = ERR_peek_last_error();
    const char* reason = error ? ERR_reason_error_string(error) : nullptr;
    return reason ? QString::fromLatin1(reason) : QString();
}
