#pragma once

#include "net/http/Router.h"
#include "net/server/ServerLimits.h"
#include "net/server/TlsListener.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>
#include <stdexcept>

class HttpConnection;

// Raised when the server cannot listen (port in use, no permission).
class ServerBindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A TLS server that serves every request through one router. It asks every client for its
// certificate (without requiring one) so that handlers can tie a request to the peer's identity.
class HttpsServer : public QObject {
    Q_OBJECT
public:
    HttpsServer(std::shared_ptr<const Router> router, QSslConfiguration tls, ServerLimits limits = {},
                QObject* parent = nullptr);
    ~HttpsServer() override;

    // Throws ServerBindError.
    void listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return listener_.serverPort(); }
    bool isListening() const { return listener_.isListening(); }

    // Stops listening and shuts every open connection at once.
    void close();

    // Connections open now, handshakes included.
    int connectionCount() const { return listener_.openCount(); }
    // Reply bytes the clients of all open connections have not taken yet.
    qint64 unsentReplyBytes() const;

private:
    void serve(TlsStream* stream);
    void returnFreedMemory();

    std::shared_ptr<const Router> router_;
    ServerLimits limits_;
    TlsListener listener_;
    QTimer trimTimer_;
};

// The TLS settings of the server: our key and certificate chain, clients asked for a certificate.
QSslConfiguration serverTlsConfiguration(const QSslCertificate& certificate, const QSslKey& key);

// A TLS server on all IPv4 interfaces at that port (0 picks a free one), serving through the router.
std::unique_ptr<HttpsServer> bindHttpsServer(quint16 port, std::shared_ptr<const Router> router,
                                             const QSslConfiguration& tls, const ServerLimits& limits = {});
