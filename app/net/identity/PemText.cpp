#include "net/identity/PemText.h"

#include "net/identity/IdentityError.h"

#include <QCryptographicHash>
#include <QStringList>

namespace PemText {

namespace {

QStringList piecesOf(const QString& body) {
    constexpr qsizetype pieceLength = 64;
    QStringList pieces;
    for (qsizetype at = 0; at < body.size(); at += pieceLength)
        pieces.append(body.mid(at, pieceLength));
    return pieces;
}

} // namespace

QString pemBody(const QString& pem) {
    QString text = pem;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString body;
    for (const QString& line : text.split(u'\n')) {
        if (line.isEmpty() || line.startsWith(QStringLiteral("-----")))
            continue;
        body += line;
    }
    return body;
}

// The certificate's pieces are joined by "\r\n", the key's by "\n": both forms are what peers
// already receive, and every PEM reader accepts either.
QString certificatePem(const QString& body) {
    return QStringLiteral("-----BEGIN CERTIFICATE-----\n") + piecesOf(body).join(QStringLiteral("\r\n")) +
           QStringLiteral("\n-----END CERTIFICATE-----");
}

QString privateKeyPem(const QString& body) {
    return QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n") + piecesOf(body).join(u'\n') +
           QStringLiteral("\n-----END RSA PRIVATE KEY-----");
}

QString certificateFingerprint(const QString& pem) {
    const auto decoded =
        QByteArray::fromBase64Encoding(pemBody(pem).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw IdentityError("Certificate text is not valid base64");
    return QString::fromLatin1(QCryptographicHash::hash(decoded.decoded, QCryptographicHash::Sha1).toHex());
}

} // namespace PemText
