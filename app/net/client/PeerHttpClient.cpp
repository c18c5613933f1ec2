#include "net/client/PeerHttpClient.h"

#include "net/client/CancelToken.h"
#include "net/client/PeerRequestError.h"
#include "net/guards/RequestGuards.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>

PeerHttpClient::PeerHttpClient(PeerClientTimeouts timeouts, PeerCertificatePins& pins,
                               QSslCertificate certificate, QSslKey key)
    : timeouts_(timeouts)
    , pins_(pins)
    , certificate_(std::move(certificate))
    , key_(std::move(key)) {}

PeerHttpClient::~PeerHttpClient() = default;

QNetworkRequest PeerHttpClient::request(const QUrl& url,
                                        const QList<QPair<QByteArray, QByteArray>>& headers) {
    // A kept connection to an endpoint whose last certificate the pins now refuse must not be reused.
    if (pins_.seenMismatchesPins(url.host(), url.port()))
        manager_.clearConnectionCache();
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate_);
    tls.setPrivateKey(key_);
    // Peers' certificates are self-signed; the pins decide (see run).
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    request.setSslConfiguration(tls);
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
                                                  QIODevice* body, CancelToken* cancel) {
    QNetworkReply* reply = manager_.sendCustomRequest(request(url, headers), method, body);
    co_return co_await run(reply, body != nullptr, cancel);
}

QCoro::Task<PeerReply> PeerHttpClient::run(QNetworkReply* rawReply, bool hasBody, CancelToken* cancel) {
    std::unique_ptr<QNetworkReply> reply(rawReply);
    const QString host = reply->url().host();
    const int port = reply->url().port();
    std::optional<PeerRequestError::Kind> failure;
    const auto failWith = [&failure, raw = rawReply](PeerRequestError::Kind kind) {
        if (!failure)
            failure = kind;
        raw->abort();
    };

    // The phases of one request, each with its own bound.
    enum class Phase { connecting, sending, receiving };
    auto phase = std::make_shared<Phase>(Phase::connecting);
    QTimer timer;
    timer.setSingleShot(true);
    const auto arm = [&timer](const std::optional<std::chrono::milliseconds>& bound) {
        if (bound)
            timer.start(*bound);
        else
            timer.stop();
    };
    QObject::connect(&timer, &QTimer::timeout, rawReply, [&, phase] {
        failWith(*phase == Phase::connecting ? PeerRequestError::Kind::connectTimeout
                 : *phase == Phase::sending  ? PeerRequestError::Kind::sendTimeout
                                             : PeerRequestError::Kind::receiveTimeout);
    });
    const auto enterSending = [&, phase] {
        if (*phase != Phase::connecting)
            return;
        *phase = Phase::sending;
        arm(timeouts_.send);
    };
    const auto enterReceiving = [&, phase] {
        if (*phase == Phase::receiving)
            return;
        *phase = Phase::receiving;
        arm(timeouts_.receive);
    };
    const auto certificateAccepted = [&] {
        const QString fingerprint = certificateFingerprint(rawReply->sslConfiguration().peerCertificate());
        return !fingerprint.isEmpty() && pins_.verifyPeerCertificate(fingerprint, host, port);
    };
    arm(timeouts_.connect);

    QObject::connect(rawReply, &QNetworkReply::sslErrors, rawReply, [&](const QList<QSslError>& errors) {
        const QSslCertificate presented =
            errors.isEmpty() ? rawReply->sslConfiguration().peerCertificate() : errors.first().certificate();
        const QString fingerprint = certificateFingerprint(presented);
        if (!fingerprint.isEmpty() && pins_.verifyPeerCertificate(fingerprint, host, port))
            rawReply->ignoreSslErrors();
        else
            failure = PeerRequestError::Kind::untrusted;
    });
    // Qt reports requestSent only once the reply arrives, so the end of sending is read from the
    // upload's progress (or is immediate for a request without a body).
    QObject::connect(rawReply, &QNetworkReply::encrypted, rawReply,
                     [&, enterSending, enterReceiving, hasBody] {
                         if (!certificateAccepted())
                             return failWith(PeerRequestError::Kind::untrusted);
                         enterSending();
                         if (!hasBody)
                             enterReceiving();
                     });
    QObject::connect(rawReply, &QNetworkReply::uploadProgress, rawReply,
                     [&, phase, enterSending, enterReceiving](qint64 sent, qint64 total) {
                         enterSending();
                         if (total > 0 && sent >= total)
                             enterReceiving();
                         else if (*phase == Phase::sending && sent > 0)
                             arm(timeouts_.send);
                     });
    QObject::connect(rawReply, &QNetworkReply::requestSent, rawReply, [enterSending, enterReceiving] {
        enterSending();
        enterReceiving();
    });
    // The reply's certificate is checked again before anything of it is used: a kept-alive
    // connection has no handshake of its own.
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, rawReply, [&, enterReceiving] {
        enterReceiving();
        if (!certificateAccepted())
            failWith(PeerRequestError::Kind::untrusted);
    });
    if (cancel) {
        if (cancel->isCancelled())
            failWith(PeerRequestError::Kind::cancelled);
        QObject::connect(cancel, &CancelToken::cancelled, rawReply,
                         [&] { failWith(PeerRequestError::Kind::cancelled); });
    }

    if (!reply->isFinished())
        co_await reply.get();
    timer.stop();

    const QString url = reply->url().toString();
    if (failure) {
        static const char* const names[] = {"connect time-out",  "send time-out",         "receive time-out",
                                            "connection failed", "untrusted certificate", "cancelled"};
        throw PeerRequestError(*failure,
                               QString::fromLatin1(names[int(*failure)]) + QStringLiteral(": ") + url);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const bool certificate = reply->error() == QNetworkReply::SslHandshakeFailedError;
        throw PeerRequestError(certificate ? PeerRequestError::Kind::untrusted
                                           : PeerRequestError::Kind::connectionFailed,
                               reply->errorString() + QStringLiteral(": ") + url);
    }
    PeerReply result;
    result.status = status.toInt();
    result.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.append({pair.first.toLower(), pair.second});
    co_return result;
}
