#include "net/server/ReadinessProbe.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <memory>

QCoro::Task<void> awaitServerReady(QString fingerprint, int port) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/korvel/zentar/info"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("deviceId"), fingerprint);
    url.setQuery(query);

    QString failure;
    for (int attempt = 0; attempt < 20; ++attempt) {
        {
            // The coroutine resumes inside the reply's own finished signal: the manager (and with it
            // the reply, its child) goes through deleteLater, never deleted while Qt runs in it.
            const auto deleteLater = [](QObject* object) { object->deleteLater(); };
            std::unique_ptr<QNetworkAccessManager, decltype(deleteLater)> client(new QNetworkAccessManager,
                                                                                 deleteLater);
            client->setTransferTimeout(500);
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            QNetworkReply* reply = client->get(request);
            // Our own certificate is self-signed; this probe only asks whether the server answers.
            QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                             [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
            co_await reply;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 412)
                co_return;
            failure = status != 0 ? QStringLiteral("Unexpected HTTPS readiness response: %1").arg(status)
                                  : reply->errorString();
        }
        if (attempt < 19)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    throw ServerNotReadyError((QStringLiteral("HTTPS server did not become ready: ") + failure +
                               QStringLiteral(" (") + url.toString() + u')')
                                  .toStdString());
}
