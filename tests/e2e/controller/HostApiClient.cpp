/*
 * Sends single requests to one host and turns each answer into a HostReply with status, raw body
 * and parsed object. pinHost and setPairIdAtHost change state that later sends read: until a pair
 * id is set, requests carry neither proof header. The address and the time bounds are fixed at
 * construction.
 */
#include "e2e/controller/HostApiClient.h"

#include "net/client/PeerUrls.h"

#include <QJsonDocument>

namespace {
// Bounds that only keep a broken host from hanging a test; a pairing waits for its approval.
PeerClientTimeouts boundedTimeouts() {
    PeerClientTimeouts timeouts;
    timeouts.connect = std::chrono::seconds(30);
    timeouts.receive = std::chrono::seconds(90);
    timeouts.send = std::chrono::seconds(30);
    return timeouts;
}
} // namespace

HostApiClient::HostApiClient(QSslCertificate certificate, QSslKey key, QString ownFingerprint, QString hostIp,
                             int hostPort)
    : client_(boundedTimeouts(), pins_, std::move(certificate), std::move(key))
    , ownFingerprint_(std::move(ownFingerprint))
    , hostIp_(std::move(hostIp))
    , hostPort_(hostPort) {}

void HostApiClient::pinHost(QString hostFingerprint) {
    // The parameter is moved from here, so the pin is taken with the member. On a second call the
    // new hold exists before the old one is released.
    hostFingerprint_ = std::move(hostFingerprint);
    pinHold_ = pins_.holdFingerprintPin(hostFingerprint_, hostIp_, hostPort_);
}

QCoro::Task<HostReply> HostApiClient::send(QByteArray method, QString path, QByteArray body,
                                           std::optional<QString> token) {
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!pairIdAtHost_.isEmpty()) {
        headers.append({"x-webcam-pair-id", pairIdAtHost_.toUtf8()});
        headers.append({"x-webcam-fingerprint", ownFingerprint_.toUtf8()});
    }
    if (token)
        headers.append({"authorization", "Bearer " + token->toUtf8()});
    if (!body.isEmpty())
        headers.append({QByteArray("content-type"), QByteArray("application/json")});
    const PeerReply reply = co_await client_.send(method, httpsUrl(hostIp_, hostPort_, path), headers, body);
    // A body that is not a JSON object leaves json empty, and code() then gives an empty string.
    co_return HostReply{reply.status, reply.body, QJsonDocument::fromJson(reply.body).object()};
}
