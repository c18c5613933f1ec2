/*
 * Builds the https addresses, paths and authentication headers for requests to a peer, and
 * condenses a peer's error reply into one line. The route helpers all end in httpsUrl, and the
 * state path extends the session path, so each prefix is changed in one place for its callers.
 */
#include "net/client/PeerUrls.h"

#include "core/ControlCharacters.h"
#include "core/wire/StrictJson.h"
#include "net/client/PeerReply.h"
#include "net/discovery/Device.h"

#include <QHostAddress>
#include <QJsonObject>

QString apiRoutePath(ApiRoute route) {
    return QStringLiteral("/korvel/zentar/") + enumName(route);
}

QUrl httpsUrl(const QString& host, int port, const QString& path) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host); // QUrl brackets an IPv6 host when it prints
    url.setPort(port);
    url.setPath(path);
    return url;
}

QUrl apiRouteUrl(ApiRoute route, const QString& ip, int port) {
    return httpsUrl(ip, port, apiRoutePath(route));
}

QUrl apiRouteUrl(ApiRoute route, const Device& device) {
    return apiRouteUrl(route, device.ip, device.port);
}

QString controllerSessionPath(const QString& sessionId) {
    return QStringLiteral("/korvel/zentar/webcam/controller-sessions/") + sessionId;
}

QString controllerSessionStatePath(const QString& sessionId) {
    return controllerSessionPath(sessionId) + QStringLiteral("/state");
}

QList<QPair<QByteArray, QByteArray>> peerAuthHeaders(const QString& pairId, const QString& ownFingerprint,
                                                     const std::optional<QString>& token) {
    QList<QPair<QByteArray, QByteArray>> headers{{"x-webcam-pair-id", pairId.toUtf8()},
                                                 {"x-webcam-fingerprint", ownFingerprint.toUtf8()}};
    // An absent token leaves the header out altogether; the other two are sent either way.
    if (token)
        headers.append({"authorization", "Bearer " + token->toUtf8()});
    return headers;
}

QString describePeerError(const PeerReply& reply) {
    QString message = QString::fromUtf8(reply.body);
    std::optional<QString> code;
    // A body that is no JSON object yields an empty object here, so the raw text taken above
    // remains the message.
    const QJsonObject object = decodeJson(reply.body).toObject();
    if (object.value(u"message").isString()) {
        message = object.value(u"message").toString();
        // A code counts only beside a text message; a body with a code alone is shown as raw text.
        if (object.value(u"code").isString())
            code = object.value(u"code").toString();
    }
    // The peer's words reach a screen and a log: one line, and no longer than a screen shows.
    constexpr qsizetype maxMessage = 200;
    constexpr qsizetype maxCode = 64;
    const QString status = QString::number(reply.status);
    // Status 403 with message "no" and code "denied" gives "[403/denied] no"; without a code it is
    // "[403] no".
    const QString shownCode = code ? u'/' + withoutControlCharacters(*code, maxCode) : QString();
    return u'[' + status + shownCode + QStringLiteral("] ") + withoutControlCharacters(message, maxMessage);
}
