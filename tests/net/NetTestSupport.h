#pragma once

#include "net/identity/StoredSecurityContext.h"
#include "net/nearby/DiscoveryRequester.h"
#include "net/nearby/NearbyContext.h"
#include "net/server/ServerSetup.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QString>
#include <memory>
#include <utility>

// A self-signed certificate and its key, made by the openssl command in a temporary folder.
struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QString fingerprint; // SHA-1 of the DER bytes, lower-case hexadecimal

    static TestIdentity make(const QString& commonName = QStringLiteral("vistaro-test"));
    // The identity as the preferences store it.
    StoredSecurityContext storedContext() const;
};

// A server's setup of fixed values; header-only, so that the test server program can use it too.
class FixedServerSetup : public ServerSetup {
public:
    FixedServerSetup(std::pair<QSslCertificate, QSslKey> tls, QString savedName, int savedPort,
                     QString defaultName = QStringLiteral("Computer"))
        : tls_(std::move(tls))
        , saved_(std::move(savedName), savedPort)
        , defaultName_(std::move(defaultName)) {}

    std::pair<QSslCertificate, QSslKey> identity() const override { return tls_; }
    QString defaultDeviceName() const override { return defaultName_; }
    std::pair<QString, int> settings() const override { return saved_; }

private:
    std::pair<QSslCertificate, QSslKey> tls_;
    std::pair<QString, int> saved_;
    QString defaultName_;
};

// The rest of an installation as the nearby list sees it: a running server, the devices in `busy` in a
// webcam session, those in `paired` paired, and the paired devices' address updates recorded in
// `favoriteMoves`.
class TestNearbyContext : public NearbyContext {
public:
    bool serverRunning() const override { return true; }
    QSet<QString> busyFingerprints() const override { return busy; }
    bool isPaired(const QString& fingerprint) const override { return paired.contains(fingerprint); }
    void updateFavoriteAddress(const Device& device) override { favoriteMoves.append(device); }

    QSet<QString> busy;
    QSet<QString> paired;
    QList<Device> favoriteMoves;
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
    // `source`: the local address to connect from (any address of 127.0.0.0/8 reaches the server).
    explicit RawTlsClient(quint16 port, const TestIdentity* clientIdentity = nullptr,
                          const QHostAddress& source = QHostAddress());
    bool connected() const;
    void send(const QByteArray& bytes);
    // The next complete reply (content-length framed), or status 0 when none came within the limit.
    RawReply readReply(int limitMs = 30000);
    // True when the server closed the connection within the limit.
    bool waitClosed(int limitMs = 30000);
    QSslSocket& socket() { return *socket_; }

private:
    std::unique_ptr<QSslSocket> socket_;
    QByteArray buffer_;
};

class PeerCertificatePins;
struct PeerHttpClients;

// The discovery requester of a test installation: its own peer clients and pins, introducing itself
// as "Own" with the identity's fingerprint; its network-log lines go to `log` when given.
DiscoveryRequester::Dependencies testRequesterDeps(PeerHttpClients& clients, PeerCertificatePins& pins,
                                                   const TestIdentity& own, QStringList* log = nullptr);
