#include "net/server/HttpsServer.h"

#include "net/Loggers.h"
#include "net/server/HttpConnection.h"
#include "net/server/TlsCipherSuites.h"

#include <QSslKey>
#include <QSslSocket>

HttpsServer::HttpsServer(std::shared_ptr<const Router> router, QSslConfiguration tls, ServerLimits limits,
                         QObject* parent)
    : QObject(parent)
    , router_(std::move(router))
    , limits_(limits) {
    server_.setSslConfiguration(tls);
    server_.setHandshakeTimeout(limits_.handshakeTimeout);
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, &HttpsServer::acceptPending);
    connect(&server_, &QSslServer::sslErrors, this, [](QSslSocket* socket, const QList<QSslError>& errors) {
        // Client certificates are self-signed by design; what they prove is checked per route.
        QList<QSslError> expected;
        for (const QSslError& error : errors)
            if (error.error() == QSslError::SelfSignedCertificate ||
                error.error() == QSslError::SelfSignedCertificateInChain ||
                error.error() == QSslError::HostNameMismatch ||
                error.error() == QSslError::CertificateUntrusted ||
                error.error() == QSslError::UnableToGetLocalIssuerCertificate ||
                error.error() == QSslError::UnableToVerifyFirstCertificate)
                expected.append(error);
        socket->ignoreSslErrors(expected);
    });
    connect(&server_, &QSslServer::handshakeInterruptedOnError, this,
            [](QSslSocket* socket, const QSslError& error) {
                qCDebug(logServer).noquote() << "TLS handshake with" << socket->peerAddress().toString()
                                             << "failed:" << error.errorString();
            });
}

HttpsServer::~HttpsServer() {
    close();
}

void HttpsServer::listen(const QHostAddress& address, quint16 port) {
    if (!server_.listen(address, port))
        throw ServerBindError(server_.errorString().toStdString());
}

void HttpsServer::close() {
    server_.close();
    const auto open = findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly);
    for (HttpConnection* connection : open) {
        connection->abort();
        delete connection;
    }
    connections_ = 0;
}

void HttpsServer::acceptPending() {
    while (server_.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
        if (!socket)
            continue;
        auto* connection = new HttpConnection(socket, router_, limits_, this);
        ++connections_;
        connect(connection, &HttpConnection::closed, this, [this] { --connections_; });
    }
}

QSslConfiguration serverTlsConfiguration(const QSslCertificate& certificate, const QSslKey& key) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setCiphers(serverCipherSuites());
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    return tls;
}

std::unique_ptr<HttpsServer> bindHttpsServer(quint16 port, std::shared_ptr<const Router> router,
                                             const QSslConfiguration& tls, const ServerLimits& limits) {
    auto server = std::make_unique<HttpsServer>(std::move(router), tls, limits);
    server->listen(QHostAddress::AnyIPv4, port);
    return server;
}
