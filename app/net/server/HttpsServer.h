#pragma once

#include "net/http/Router.h"
#include "net/server/ServerLimits.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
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
    quint16 port() const { return server_.serverPort(); }
    bool isListening() const { return server_.isListening(); }

    // Stops listening and shuts every open connection at once.
    void close();

    int connectionCount() const { return connections_; }

private:
    void acceptPending();

    std::shared_ptr<const Router> router_;
    ServerLimits limits_;
    QSslServer server_;
    int connections_ = 0;
};

// The TLS settings of the server: our key and certificate chain, clients asked for a certificate.
QSslConfiguration serverTlsConfiguration(const QSslCertificate& certificate, const QSslKey& key);

// A TLS server on all IPv4 interfaces at that port (0 picks a free one), serving through the router.
std::unique_ptr<HttpsServer> bindHttpsServer(quint16 port, std::shared_ptr<const Router> router,
                                             const QSslConfiguration& tls, const ServerLimits& limits = {});
