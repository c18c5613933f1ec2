#pragma once

#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerClientTimeouts.h"
#include "net/client/PeerReply.h"
#include "net/identity/DeferredTlsIdentity.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CancelToken;
class QIODevice;
class QNetworkReply;
class PeerStreamExchange;

// HTTPS to other installations: offers our own certificate when asked, checks every peer certificate
// against the pins (also on kept-alive connections), and enforces the connect, send and receive bounds
// separately. On a kept-alive connection Qt gives no sign of the handshake, so there the connect bound
// lasts until the upload shows progress or the reply begins. Failures before a reply throw
// PeerRequestError.
class PeerHttpClient {
public:
    PeerHttpClient(PeerClientTimeouts timeouts, PeerCertificatePins& pins,
                   std::shared_ptr<const DeferredTlsIdentity> identity);
    PeerHttpClient(PeerClientTimeouts timeouts, PeerCertificatePins& pins, QSslCertificate certificate,
                   QSslKey key);
    ~PeerHttpClient();

    QCoro::Task<PeerReply> send(QByteArray method, QUrl url,
                                QList<QPair<QByteArray, QByteArray>> headers = {}, QByteArray body = {},
                                CancelToken* cancel = nullptr);
    // The body is read from `body` as it goes out, never held whole, on a connection of its own that is
    // closed after the reply.
    // `progress`, when given, hears (bytes handed to the connection, bytes to send) as the body goes out.
    QCoro::Task<PeerReply> sendStream(QByteArray method, QUrl url,
                                      QList<QPair<QByteArray, QByteArray>> headers, QIODevice* body,
                                      CancelToken* cancel = nullptr,
                                      std::function<void(qint64 sent, qint64 total)> progress = {});

    const PeerClientTimeouts& timeouts() const { return timeouts_; }

private:
    QSslConfiguration tlsConfiguration() const;
    QNetworkRequest request(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers);
    QCoro::Task<PeerReply> run(QNetworkReply* reply, bool hasBody, CancelToken* cancel);

    PeerClientTimeouts timeouts_;
    PeerCertificatePins& pins_;
    std::shared_ptr<const DeferredTlsIdentity> identity_;
    QNetworkAccessManager manager_;
    // The streamed requests that may still run; cancelled when this client goes.
    QList<QPointer<PeerStreamExchange>> streams_;
};
