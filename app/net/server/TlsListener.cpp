#include "net/server/TlsListener.h"

#include "net/Loggers.h"
#include "net/server/ServerTlsContext.h"
#include "net/server/TlsStream.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A flood of refused connections yields one log line per interval, with the count.
constexpr qint64 refusalLogInterval = 10000;
// How long accepting rests after the process ran out of descriptors (or another accept failure).
constexpr int acceptRetryDelay = 1000;

quint16 portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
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
    context_ = makeServerTlsContext(tls_, &errorString_);
    if (!context_)
        return false;
    errorString_.clear();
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
    const auto pending = findChildren<TlsStream*>(Qt::FindDirectChildrenOnly);
    for (TlsStream* stream : pending) {
        stream->abort();
        delete stream;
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
    // Replies leave as they are written, each in one piece: nothing is gained by holding a reply's
    // last segment back until the previous ones are acknowledged.
    const int noDelay = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    auto* stream = new TlsStream(descriptor, context_.get(), peer, portOf(address), this);
    ++open_;
    ++perAddress_[peer];
    handshaking_.insert(stream);
    connect(stream, &QObject::destroyed, this, [this, peer](QObject* gone) { release(gone, peer); });
    connect(stream, &TlsStream::encrypted, this, [this, stream] {
        if (!handshaking_.remove(stream))
            return;
        updateAccepting();
        Q_EMIT encrypted(stream);
    });
    // However a handshake ends short of success (a failure, an alert, the peer closing, the time
    // running out), the stream goes, and with it its place.
    connect(stream, &TlsStream::errorOccurred, this, [this, stream] { handshakeEnded(stream); });
    connect(stream, &TlsStream::disconnected, this, [this, stream] { handshakeEnded(stream); });
    QTimer::singleShot(limits_.handshakeTimeout, stream, [this, stream] { handshakeEnded(stream); });

    stream->startServerHandshake();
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

void TlsListener::handshakeEnded(TlsStream* stream) {
    if (!handshaking_.remove(stream))
        return;
    qCDebug(logServer).noquote() << "TLS handshake with" << stream->peerAddress().toString()
                                 << "did not finish:"
                                 << (stream->errorString().isEmpty() ? QStringLiteral("timed out")
                                                                     : stream->errorString());
    stream->abort();
    stream->deleteLater();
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
