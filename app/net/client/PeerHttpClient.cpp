#include "net/client/PeerHttpClient.h"

#include "net/client/PeerExchange.h"
#include "net/client/PeerStreamExchange.h"

#include <QCoro/QCoroSignal>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <memory>

PeerHttpClient::PeerHttpClient(PeerClientTimeouts timeouts, PeerCertificatePins& pins,
                               std::shared_ptr<const DeferredTlsIdentity> identity)
    : timeouts_(timeouts)
    , pins_(pins)
    , identity_(std::move(identity)) {}

PeerHttpClient::PeerHttpClient(PeerClientTimeouts timeouts, PeerCertificatePins& pins,
                               QSslCertificate certificate, QSslKey key)
    : PeerHttpClient(timeouts, pins,
                     DeferredTlsIdentity::madeOf(TlsIdentity{std::move(certificate), std::move(key)})) {}

PeerHttpClient::~PeerHttpClient() {
    // Their waiters hear of it from the event loop, after this client has gone.
    for (const QPointer<PeerStreamExchange>& stream : std::as_const(streams_))
        if (stream)
            stream->cancel();
}

QSslConfiguration PeerHttpClient::tlsConfiguration() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    identity_->get().applyTo(tls);
    // Peers' certificates are self-signed; the pins decide (see PeerExchange).
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    return tls;
}

QNetworkRequest PeerHttpClient::request(const QUrl& url,
                                        const QList<QPair<QByteArray, QByteArray>>& headers) {
    // A kept connection to an endpoint whose last certificate the pins now refuse must not be reused.
    if (pins_.seenMismatchesPins(url.host(), url.port()))
        manager_.clearConnectionCache();
    QNetworkRequest request(url);
    request.setSslConfiguration(tlsConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                         int(timeouts_.idleConnection.count()));
    if (!timeouts_.decompress)
        request.setRawHeader("accept-encoding", "identity");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

QCoro::Task<PeerReply> PeerHttpClient::send(QByteArray method, QUrl url,
                                            QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                                            CancelToken* cancel) {
    QNetworkReply* reply = manager_.sendCustomRequest(request(url, headers), method, body);
    co_return co_await run(reply, !body.isEmpty(), cancel);
}

QCoro::Task<PeerReply> PeerHttpClient::sendStream(QByteArray method, QUrl url,
                                                  QList<QPair<QByteArray, QByteArray>> headers,
                                                  QIODevice* body, CancelToken* cancel,
                                                  std::function<void(qint64, qint64)> progress) {
    // Not through the access manager: it hands an upload over to its own thread in small pieces, one
    // round trip between the threads each, which holds a large upload far below what the link carries.
    const auto later = [](PeerStreamExchange* exchange) { exchange->deleteLater(); };
    std::unique_ptr<PeerStreamExchange, decltype(later)> exchange(
        new PeerStreamExchange(std::move(method), url, headers, body, tlsConfiguration(), timeouts_, pins_,
                               cancel, std::move(progress)),
        later);
    streams_.removeIf([](const QPointer<PeerStreamExchange>& stream) { return stream.isNull(); });
    streams_.append(exchange.get());
    if (!exchange->isSettled())
        co_await qCoro(exchange.get(), &PeerStreamExchange::settled);
    co_return exchange->result();
}

QCoro::Task<PeerReply> PeerHttpClient::run(QNetworkReply* reply, bool hasBody, CancelToken* cancel) {
    // The exchange (and with it the reply) goes from the event loop once read, so nothing of it is
    // destroyed while it is still running; after the wait nothing of this client is touched, since
    // the caller may have destroyed it meanwhile.
    const auto later = [](PeerExchange* exchange) { exchange->deleteLater(); };
    std::unique_ptr<PeerExchange, decltype(later)> exchange(
        new PeerExchange(reply, timeouts_, pins_, hasBody, cancel), later);
    if (!exchange->isSettled())
        co_await qCoro(exchange.get(), &PeerExchange::settled);
    co_return exchange->result();
}
