#include "net/server/TlsListener.h"

#include "net/Loggers.h"

#include <QSslSocket>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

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
    : QObject(parent)
    , tls_(tls)
    , limits_(limits) {
    acceptRetry_.setSingleShot(true);
    acceptRetry_.setInterval(acceptRetryDelay);
    connect(&acceptRetry_, &QTimer::timeout, this, &TlsListener::updateAccepting);
}

bool TlsListener::listen(const QHostAddress& address, quint16 port) {
    if (!tcp_.listen(address, port))
        return false;
    // Qt's own accepting retries at once, in a busy loop, when the process has no descriptor left;
    // it stays paused, and this listener accepts from the same socket.
    tcp_.pauseAccepting();
    acceptNotifier_ = std::make_unique<QSocketNotifier>(tcp_.socketDescriptor(), QSocketNotifier::Read);
    connect(acceptNotifier_.get(), &QSocketNotifier::activated, this, &TlsListener::acceptPending);
    return true;
}

void TlsListener::closeAll() {
    acceptNotifier_.reset();
    tcp_.close();
    acceptRetry_.stop();
    const auto pending = findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly);
    for (QSslSocket* socket : pending) {
        socket->abort();
        delete socket;
    }
}

void TlsListener::acceptPending() {
    while (acceptNotifier_ && acceptNotifier_->isEnabled()) {
        const int descriptor =
            ::accept4(int(tcp_.socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            takeConnection(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        // A connection reset before it was taken, or a signal: the next one may be fine.
        if (error == EINTR || error == ECONNABORTED || error == EPROTO)
            continue;
        pauseAfterAcceptError(error);
        return;
    }
}

// Out of descriptors (EMFILE, ENFILE) or memory: the waiting connection stays queued, and accepting
// rests for a moment instead of failing on it again and again.
void TlsListener::pauseAfterAcceptError(int error) {
    if (!acceptFailing_) {
        acceptFailing_ = true;
        qCWarning(logServer).noquote() << "Accepting connections paused:" << std::strerror(error);
    }
    acceptRetry_.start();
    updateAccepting();
}

void TlsListener::takeConnection(int descriptor) {
    if (acceptFailing_) {
        acceptFailing_ = false;
        qCInfo(logServer) << "Accepting connections again";
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor); // the peer is gone already
        return;
    }
    const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    if (const char* reason = refusalReason(peer)) {
        logRefusal(peer, reason);
        ::close(descriptor);
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        // The socket closes the descriptor it failed to take.
        qCWarning(logServer).noquote() << "Could not take an accepted connection:" << socket->errorString();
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
    qCWarning(logServer).noquote()
        << QStringLiteral("Refused a connection from %1 (%2); %3 refused since the last such line")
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

void TlsListener::updateAccepting() {
    if (acceptNotifier_)
        acceptNotifier_->setEnabled(handshaking_.size() < limits_.maxPendingHandshakes &&
                                    !acceptRetry_.isActive());
}
