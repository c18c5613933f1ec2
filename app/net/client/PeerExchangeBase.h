#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QTimer>
#include <chrono>
#include <optional>

class PeerCertificatePins;

// What every request to a peer shares while it runs: the pins that decide on the certificate the peer
// presents (peers' certificates are self-signed), one timer that bounds the phase the request is in,
// and `settled`, emitted once and only from the event loop, never from inside a socket's or a reply's
// own signals: whoever waits for it may then destroy the reply, the client or the exchange without
// anything still running in them.
class PeerExchangeBase : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return settled_; }

Q_SIGNALS:
    // Once, from the event loop.
    void settled();

protected:
    PeerExchangeBase(PeerCertificatePins& pins, QString host, int port);

    // Whether the certificate is the one pinned for this peer's address.
    bool accepts(const QSslCertificate& certificate) const;
    // Bounds the current phase; no bound stops the timer.
    void arm(const std::optional<std::chrono::milliseconds>& bound);
    void settleLater();

    QTimer timer_;
    const QString host_;
    const int port_;

private:
    PeerCertificatePins& pins_;
    bool settled_ = false;
};
