/*
 * Both requests follow one path: pin the expected fingerprint if there is one, send through the
 * probe client, and build a Device only from a reply whose fingerprint passes the checks. They
 * differ in what they report: a failed probe stays silent, while a failed hello logs its reason.
 * Fingerprint mismatches are logged for both.
 */
#include "net/nearby/DiscoveryRequester.h"

#include "core/wire/StrictJson.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerUrls.h"
#include "net/discovery/SameFingerprint.h"

#include <QUrlQuery>

DiscoveryRequester::DiscoveryRequester(Dependencies deps)
    : deps_(std::move(deps)) {}

bool DiscoveryRequester::checkSeenFingerprint(const QString& ip, int port, const QString& fingerprint) {
    const std::optional<QString> seen = deps_.pins->seenFingerprint(ip, port);
    // With no certificate on record for this address and port there is nothing to compare, and the
    // result is true.
    if (seen && !sameFingerprint(*seen, fingerprint)) {
        deps_.addLog(QStringLiteral("[TCP] Certificate fingerprint mismatch from %1").arg(ip));
        return false;
    }
    return true;
}

std::optional<Device> DiscoveryRequester::deviceFromReply(const QByteArray& body, const QString& ip, int port,
                                                          const std::optional<QString>& fingerprint) {
    // Throws for an unreadable body, so callers must run this inside their try block.
    const RegisterDto reply = RegisterDto::fromJson(readJsonObject(body, "reply is not a JSON object"));
    // Without an expected fingerprint this check is skipped, and the one against the certificate
    // still applies.
    if (fingerprint && !sameFingerprint(*fingerprint, reply.fingerprint)) {
        deps_.addLog(QStringLiteral("[TCP] Device fingerprint mismatch from %1").arg(ip));
        return std::nullopt;
    }
    if (!checkSeenFingerprint(ip, port, reply.fingerprint))
        return std::nullopt;
    return deviceFromRegisterDto(reply, ip, port);
}

QCoro::Task<std::optional<Device>> DiscoveryRequester::fetchDeviceInfo(bool announce, QString ip, int port,
                                                                       std::optional<QString> fingerprint) {
    QUrl url = apiRouteUrl(ApiRoute::info, ip, port);
    // Pinned before sending, so the pin is in place by the time the peer is contacted.
    if (fingerprint)
        deps_.pins->addFingerprintPin(*fingerprint, ip, port);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("deviceId"), deps_.ownRegisterDto().fingerprint);
    if (announce) {
        query.addQueryItem(QStringLiteral("announce"), QStringLiteral("true"));
        // The port goes out only while a server runs, as in announce=true&port=5000; otherwise the
        // peer gets announce alone.
        if (const std::optional<int> ownPort = deps_.serverPort())
            query.addQueryItem(QStringLiteral("port"), QString::number(*ownPort));
    }
    url.setQuery(query);
    try {
        const QByteArray method = "GET";
        const PeerReply reply = co_await deps_.probeClient->send(method, url);
        if (!reply.isSuccess())
            co_return std::nullopt;
        co_return deviceFromReply(reply.body, ip, port, fingerprint);
    } catch (const std::exception&) {
        // Scans probe many addresses that do not answer: a failed probe is no news.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Device>> DiscoveryRequester::sendHello(std::optional<QString> fingerprint,
                                                                 QString ip, int port) {
    const QUrl url = apiRouteUrl(ApiRoute::hello, ip, port);
    if (fingerprint)
        deps_.pins->addFingerprintPin(*fingerprint, ip, port);
    const QString target = ip + QLatin1Char(':') + QString::number(port);
    deps_.addLog(QStringLiteral("[TCP] Sending /HELLO to %1").arg(target));
    QString failure;
    try {
        const QByteArray method = "POST";
        const QList<QPair<QByteArray, QByteArray>> headers{{"content-type", "application/json"}};
        // Built at the moment of sending, so it carries the server's current alias and port.
        const QByteArray body = deps_.ownRegisterDto().toJson();
        const PeerReply reply = co_await deps_.probeClient->send(method, url, headers, body);
        // A mismatch returns nothing from here and skips the failure line below, having logged its
        // own. An unreadable reply throws instead and is logged as a failed hello.
        if (reply.isSuccess())
            co_return deviceFromReply(reply.body, ip, port, fingerprint);
        failure = QStringLiteral("status %1").arg(reply.status);
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    deps_.addLog(QStringLiteral("[TCP] Failed /HELLO to %1: %2").arg(target, failure));
    co_return std::nullopt;
}
