#include "net/server/TlsListener.h"

#include "core/Loggers.h"

#include <QSslSocket>

namespace {

// A flood of refused connections yields one log line per interval, with the count.
constexpr qint64 refusalLogInterval = 10000;
// How long accepting rests after the process ran out of descriptors (or another accept failure).
constexpr int acceptRetryDelay = 1000;

bool isExpectedClientCertificateError(const QSslError& error) {
    // Client certificates are self-signed by design; what they prove is checked per route.
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::HostNameMismatch:
    case QSslError::CertificateUntrusted:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
        return true;
    default:
        return false;
    }
}

} // namespace

TlsListener::TlsListener(const QSslConfiguration& tls, const ServerLimits& limits, QObject* parent)
    : QTcpServer(parent)
    , tls_(tls)
    , limits_(limits) {
    acceptRetry_.setSingleShot(true);
    acceptRetry_.setInterval(acceptRetryDelay);
    connect(&acceptRetry_, &QTimer::timeout, this, &TlsListener::updateAccepting);
    connect(this, &QTcpServer::acceptError, this, &TlsListener::onAcceptError);
}

void TlsListener::closeAll() {
    close();
    acceptRetry_.stop();
    const auto pending = findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly);
    for (QSslSocket* socket : pending) {
        socket->abort();
        delete socket;
    }
}

void TlsListener::incomingConnection(qintptr descriptor) {
    if (acceptFailing_) {
        acceptFailing_ = false;
        qCInfo(logServer) << "Accepting connections again";
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(logServer).noquote() << "Could not take an accepted connection:" << socket->errorString();
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    if (const char* reason = refusalReason(peer)) {
        logRefusal(peer, reason);
        socket->abort();
        delete socket;
        return;
    }
    ++open_;
    ++perAddress_[peer];
    handshaking_.insert(socket);
    connect(socket, &QObject::destroyed, this, [this, peer](QObject* gone) { release(gone, peer); });
    connect(socket, &QSslSocket::sslErrors, this, [socket](const QList<QSslError>& errors) {
        QList<QSslError> expected;
        for (const QSslError& error : errors)
            if (isExpectedClientCertificateError(error))
                expected.append(error);
        socket->ignoreSslErrors(expected);
    });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        if (!handshaking_.remove(socket))
            return;
        updateAccepting();
        Q_EMIT encrypted(socket);
    });
    // However a handshake ends short of success (an error, an alert, the peer closing, the time
    // running out), the socket goes, and with it its place.
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket] { handshakeEnded(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] { handshakeEnded(socket); });
    QTimer::singleShot(limits_.handshakeTimeout, socket, [this, socket] { handshakeEnded(socket); });

    socket->setSslConfiguration(tls_);
    socket->startServerEncryption();
    updateAccepting();
}

const char* TlsListener::refusalReason(const QHostAddress& peer) const {
    if (open_ >= limits_.maxConnections)
        return "too many connections";
    if (perAddress_.value(peer) >= limits_.maxConnectionsPerAddress)
        return "too many connections from that address";
    return nullptr;
}

void TlsListener::logRefusal(const QHostAddress& peer, const char* reason) {
    ++refusedSinceLog_;
    if (lastRefusalLog_.isValid() && lastRefusalLog_.elapsed() < refusalLogInterval)
        return;
    qCWarning(logServer).noquote() << QStringLiteral("Refused a connection from %1 (%2); %3 refused since the last such line")
                                          .arg(peer.toString(), QLatin1StringView(reason))
                                          .arg(refusedSinceLog_);
    refusedSinceLog_ = 0;
    lastRefusalLog_.start();
}

void TlsListener::handshakeEnded(QSslSocket* socket) {
    if (!handshaking_.remove(socket))
        return;
    qCDebug(logServer).noquote() << "TLS handshake with" << socket->peerAddress().toString()
                                 << "did not finish:" << socket->errorString();
    socket->abort();
    socket->deleteLater();
    updateAccepting();
}

void TlsListener::release(QObject* socket, const QHostAddress& peer) {
    // Called from the socket's destructor: the pointer is only a key here.
    handshaking_.remove(socket);
    --open_;
    if (--perAddress_[peer] <= 0)
        perAddress_.remove(peer);
    updateAccepting();
    if (open_ == 0)
        Q_EMIT allClosed();
}

void TlsListener::onAcceptError(QAbstractSocket::SocketError) {
    pauseAccepting();
    if (!acceptFailing_) {
        acceptFailing_ = true;
        qCWarning(logServer).noquote() << "Accepting connections paused:" << errorString();
    }
    acceptRetry_.start();
}

void TlsListener::updateAccepting() {
    if (!isListening())
        return;
    if (handshaking_.size() < limits_.maxPendingHandshakes && !acceptRetry_.isActive())
        resumeAccepting();
    else
        pauseAccepting();
}
