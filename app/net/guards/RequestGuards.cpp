/*
 * Draws from a request what handlers decide on: the peer's address, the bounded body text, the
 * bearer token and the certificate fingerprint. An oversized body or an unacceptable token comes
 * back as nothing, while a body that breaks off or is not UTF-8 throws. The body reader is a
 * coroutine holding the request by reference, so the request must outlive its task.
 */
#include "net/guards/RequestGuards.h"

#include "core/wire/FormatError.h"
#include "core/wire/WireIds.h"
#include "net/discovery/SameFingerprint.h"

#include <QStringDecoder>

QString remoteAddressOf(const HttpRequest& request) {
    bool isV4 = false;
    // The conversion also accepts IPv4-mapped IPv6 addresses, so an IPv4 client reads the same on
    // a dual-stack socket.
    const quint32 v4 = request.remoteAddress.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : request.remoteAddress.toString();
}

QCoro::Task<std::optional<QString>> readRequestBody(HttpRequest& request, qint64 limit) {
    RequestBody& body = *request.body;
    if (body.declaredLength() && *body.declaredLength() > quint64(limit)) {
        body.cancel();
        co_return std::nullopt;
    }
    QByteArray bytes;
    try {
        while (auto piece = co_await body.read()) {
            bytes += *piece;
            // A chunked body declares no length, so the running total is checked as well; exactly
            // limit bytes still pass.
            if (bytes.size() > limit) {
                body.cancel();
                co_return std::nullopt;
            }
        }
    } catch (...) {
        body.cancel();
        throw;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Decoding runs when the result becomes a QString, so the error flag is read only after that.
    // Stateless makes a sequence cut off at the end count as an error.
    if (decoder.hasError())
        throw FormatError("Invalid UTF-8");
    co_return text;
}

std::optional<QString> bearerTokenOf(const HttpRequest& request) {
    const QByteArray value = request.header("authorization");
    if (!value.startsWith("Bearer "))
        return std::nullopt;
    // Latin-1 maps each byte to one character, so the syntax check sees every byte after the seven
    // of the prefix.
    const QString token = QString::fromLatin1(value.mid(7));
    if (!isUploadTokenSyntax(token))
        return std::nullopt;
    return token;
}

QString certificateFingerprint(const QSslCertificate& certificate) {
    if (certificate.isNull())
        return {};
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha1).toHex());
}

bool presentsFingerprint(const HttpRequest& request, QStringView claimedFingerprint) {
    return sameFingerprint(certificateFingerprint(request.peerCertificate), claimedFingerprint.toString());
}
