#pragma once

#include "net/identity/StoredSecurityContext.h"
#include "net/nearby/DiscoveryRequester.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QString>
#include <memory>

// A self-signed certificate and its key, made by the openssl command in a temporary folder.
struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QString fingerprint; // SHA-1 of the DER bytes, lower-case hexadecimal

    static TestIdentity make(const QString& commonName = QStringLiteral("vistaro-test"));
    // The identity as the preferences store it.
    StoredSecurityContext storedContext() const;
};

// One reply as read off the wire.
struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray header(const QByteArray& name) const;
};

// A TLS client on a plain socket, so tests see exactly what the server sends and when it closes.
class RawTlsClient {
public:
    // `from`: the local address to connect from (any loopback address reaches the server).
    explicit RawTlsClient(quint16 port, const TestIdentity* clientIdentity = nullptr,
                          const QHostAddress& from = QHostAddress());
    bool connected() const;
    void send(const QByteArray& bytes);
    // The next complete reply (content-length framed), or status 0 when none came within the limit.
    RawReply readReply(int limitMs = 5000);
    // True when the server closed the connection within the limit.
    bool waitClosed(int limitMs = 5000);
    QSslSocket& socket() { return *socket_; }

private:
    std::unique_ptr<QSslSocket> socket_;
    QByteArray buffer_;
};

class PeerCertificatePins;
class PeerHttpClients;

// The discovery requester of a test installation: its own peer clients and pins, introducing itself
// as "Own" with the identity's fingerprint; its network-log lines go to `log` when given.
DiscoveryRequester::Dependencies testRequesterDeps(PeerHttpClients& clients, PeerCertificatePins& pins,
                                                   const TestIdentity& own, QStringList* log = nullptr);
