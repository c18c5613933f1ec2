#pragma once

#include "net/OpenSslPointers.h"
#include "net/server/ServerLimits.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class TlsStream;

// Accepts TCP connections and runs the server side of their TLS handshakes. Every socket it accepts
// is counted from the accept until the socket is destroyed, whoever destroys it and however its
// handshake ended, so the bookkeeping cannot leak a place: the open connections in all and per
// remote address stay within their caps (one over a cap is closed at once), unfinished handshakes
// within their own limit (accepting pauses there and resumes as soon as one ends), and running out
// of descriptors pauses accepting for a moment instead of retrying in a busy loop.
class TlsListener : public QObject {
    Q_OBJECT
public:
    TlsListener(const QSslConfiguration& tls, const ServerLimits& limits, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    bool isListening() const { return tcp_.isListening(); }
    quint16 serverPort() const { return tcp_.serverPort(); }
    QString errorString() const { return errorString_.isEmpty() ? tcp_.errorString() : errorString_; }

    // Stops listening and drops the handshakes still running.
    void closeAll();

    // Sockets accepted and not yet destroyed, handshakes included.
    int openCount() const { return open_; }

Q_SIGNALS:
    // A handshake finished: the receiver takes the stream over (it stays counted until destroyed).
    void encrypted(TlsStream* stream);
    // The last open socket went away.
    void allClosed();

private:
    void acceptPending();
    void takeConnection(int descriptor);
    void pauseAfterAcceptError(int error);
    const char* refusalReason(const QHostAddress& peer) const;
    void logRefusal(const QHostAddress& peer, const char* reason);
    void handshakeEnded(TlsStream* stream);
    void release(QObject* socket, const QHostAddress& peer);
    void updateAccepting();

    // Binds and listens; the accepting is ours (see acceptPending).
    QTcpServer tcp_;
    std::unique_ptr<QSocketNotifier> acceptNotifier_;
    QSslConfiguration tls_;
    // Made from tls_ when listening starts.
    SslContextPtr context_;
    QString errorString_;
    ServerLimits limits_;
    int open_ = 0;
    QHash<QHostAddress, int> perAddress_;
    QSet<QObject*> handshaking_;
    QTimer acceptRetry_;
    bool acceptFailing_ = false;
    QElapsedTimer lastRefusalLog_;
    int refusedSinceLog_ = 0;
};
