#include "net/server/HttpsServer.h"

#include "core/FreedMemory.h"
#include "net/Loggers.h"
#include "net/http/StreamingBuffers.h"
#include "net/server/HttpConnection.h"
#include "net/server/TlsCipherSuites.h"
#include "net/server/TlsStream.h"

#include <QSslKey>

namespace {

// The least time between two returns of freed memory to the system.
constexpr int trimDelay = 3000;

} // namespace

HttpsServer::HttpsServer(std::shared_ptr<const Router> router, QSslConfiguration tls, ServerLimits limits,
                         QObject* parent)
    : QObject(parent)
    , router_(std::move(router))
    , limits_(limits)
    , listener_(tls, limits_) {
    keepStreamingBuffersInHeap();
    trimTimer_.setSingleShot(true);
    trimTimer_.setInterval(trimDelay);
    connect(&trimTimer_, &QTimer::timeout, this, &HttpsServer::returnFreedMemory);
    connect(&listener_, &TlsListener::encrypted, this, &HttpsServer::serve);
    connect(&listener_, &TlsListener::allClosed, this, [this] {
        if (!trimTimer_.isActive())
            trimTimer_.start();
    });
}

HttpsServer::~HttpsServer() {
    close();
}

void HttpsServer::listen(const QHostAddress& address, quint16 port) {
    if (!listener_.listen(address, port))
        throw ServerBindError(listener_.errorString().toStdString());
}

void HttpsServer::close() {
    listener_.closeAll();
    const auto open = findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly);
    for (HttpConnection* connection : open) {
        connection->abort();
        delete connection;
    }
}

qint64 HttpsServer::unsentReplyBytes() const {
    qint64 total = 0;
    const auto open = findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly);
    for (const HttpConnection* connection : open)
        total += connection->unsentBytes();
    return total;
}

void HttpsServer::serve(TlsStream* stream) {
    new HttpConnection(stream, router_, limits_, this);
}

// Every TLS connection leaves freed buffers that glibc keeps for the process (the more so with the
// thresholds above); once no connection is open (and none has come for a moment) they go back to the
// system, so a burst of connections or an upload does not raise the program's memory for good.
void HttpsServer::returnFreedMemory() {
    if (listener_.openCount() == 0)
        returnFreedMemoryLater();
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
