/*
 * Gives the network tests a throwaway TLS identity, a raw HTTPS client and the dependencies of a
 * discovery requester. The client's waits go through waitUntil, which polls a condition up to a
 * limit. readReply and waitClosed share one buffer, so bytes that arrive beyond the current reply
 * are kept for the next call.
 */
#include "NetTestSupport.h"

#include "net/client/PeerHttpClients.h"
#include "net/identity/PemText.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The -nodes option leaves the key unencrypted, so it can be loaded without a passphrase. Both
// files are read into memory before the temporary folder goes away on return.
TestIdentity TestIdentity::make(const QString& commonName) {
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                   dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + commonName, QStringLiteral("-days"), QStringLiteral("2")});
    openssl.waitForFinished(30000);
    QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    TestIdentity identity;
    identity.certificate = QSslCertificate(certFile.readAll());
    identity.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    identity.fingerprint = QString::fromLatin1(identity.certificate.digest(QCryptographicHash::Sha1).toHex());
    return identity;
}

StoredSecurityContext TestIdentity::storedContext() const {
    return StoredSecurityContext{PemText::pemBody(QString::fromLatin1(key.toPem())),
                                 PemText::pemBody(QString::fromLatin1(certificate.toPem())), fingerprint};
}

// `name` must be given in lower case, because only the name found in the reply is lowered.
// Splitting at '\n' leaves a '\r' on the line, which trimmed removes; a missing header gives an
// empty array.
QByteArray RawReply::header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

RawTlsClient::RawTlsClient(quint16 port, const TestIdentity* clientIdentity, const QHostAddress& source)
    : socket_(std::make_unique<QSslSocket>()) {
    // The source address takes effect only if it is bound before connecting.
    if (!source.isNull())
        socket_->bind(source);
    socket_->setPeerVerifyMode(QSslSocket::VerifyNone);
    if (clientIdentity) {
        socket_->setLocalCertificate(clientIdentity->certificate);
        socket_->setPrivateKey(clientIdentity->key);
    }
    socket_->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // Also stops when the connection fails, so callers ask connected() for the outcome.
    waitUntil(
        [this] { return socket_->isEncrypted() || socket_->state() == QAbstractSocket::UnconnectedState; });
}

bool RawTlsClient::connected() const {
    return socket_->isEncrypted();
}

void RawTlsClient::send(const QByteArray& bytes) {
    socket_->write(bytes);
    socket_->flush();
}

RawReply RawTlsClient::readReply(int limitMs) {
    RawReply reply;
    waitUntil(
        [&] {
            buffer_ += socket_->readAll();
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0)
                return socket_->state() == QAbstractSocket::UnconnectedState;
            reply.head = buffer_.left(end);
            reply.body.clear();
            // A reply without content-length counts as having no body, since the empty text
            // converts to 0.
            const qsizetype length = reply.header("content-length").toLongLong();
            if (buffer_.size() < end + 4 + length)
                return socket_->state() == QAbstractSocket::UnconnectedState;
            // The code follows the nine characters of "HTTP/1.1 ". Status is set only here, once
            // the whole body has arrived, so a cut-off reply keeps status 0 even if its head was
            // parsed.
            reply.status = reply.head.mid(9, 3).toInt();
            reply.body = buffer_.mid(end + 4, length);
            // Removes just this reply: with a 40-byte head and a 6-byte body, 50 bytes go, and a
            // pipelined reply behind them stays.
            buffer_.remove(0, end + 4 + length);
            return true;
        },
        limitMs);
    return reply;
}

bool RawTlsClient::waitClosed(int limitMs) {
    return waitUntil(
        [this] {
            buffer_ += socket_->readAll();
            return socket_->state() == QAbstractSocket::UnconnectedState;
        },
        limitMs);
}

DiscoveryRequester::Dependencies testRequesterDeps(PeerHttpClients& clients, PeerCertificatePins& pins,
                                                   const TestIdentity& own, QStringList* log) {
    DiscoveryRequester::Dependencies deps;
    // The clients, the pins and the log are held by pointer and must outlive the requester; the
    // fingerprint is copied, so `own` need not.
    deps.probeClient = &clients.probeClient;
    deps.pins = &pins;
    const QString fingerprint = own.fingerprint;
    deps.ownRegisterDto = [fingerprint] {
        return RegisterDto{
            QStringLiteral("Own"), QStringLiteral("Linux"), DeviceType::windows, fingerprint, 41291,
            protocolVersion};
    };
    if (log)
        deps.addLog = [log](const QString& line) { log->append(line); };
    return deps;
}
