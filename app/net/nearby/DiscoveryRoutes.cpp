/*
 * Answers a peer's GET for our description and a peer's POST of its own, both with the same
 * register object built from the running server's start data. Each handler is a chain of refusals
 * that ends at the first match, so the order of the checks decides which status a caller sees.
 * What a request tells about the peer leaves through the callbacks in the options; the only state
 * that changes here is the limiter on info requests.
 */
#include "net/nearby/DiscoveryRoutes.h"

#include "net/discovery/RegisterDto.h"
#include "net/discovery/SameFingerprint.h"
#include "net/discovery/ServerPort.h"
#include "net/guards/JsonObjectBody.h"
#include "net/guards/RequestGuards.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"

#include <QJsonObject>

namespace {

HttpResponse refusal(int status, const char* message) {
    return jsonResponse(status, std::nullopt, false, QString::fromLatin1(message));
}

} // namespace

DiscoveryRoutes::DiscoveryRoutes(Options options)
    : options_(std::move(options)) {}

// Both handlers capture this object, so it has to outlive the router's use of them. The start data
// is captured by value, because the caller's reference need not last beyond this call.
void DiscoveryRoutes::registerRoutes(Router& router, const ServerStart& start) {
    router.add("GET", apiPath("info"),
               [this, start](HttpRequest& request) { return handleInfo(request, start); });
    router.add("POST", apiPath("hello"),
               [this, start](HttpRequest& request) { return handleHello(request, start); });
}

QCoro::Task<HttpResponse> DiscoveryRoutes::handleInfo(HttpRequest& request, ServerStart start) {
    const QString deviceId = request.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded);
    // Ourselves only by the exact text of our fingerprint: another letter case names another device.
    const bool selfProbe = deviceId == start.fingerprint;
    // Our own readiness probe is answered before a token is taken, so a burst of local info
    // requests can never make a start fail.
    if (selfProbe && request.remoteAddress.isLoopback())
        co_return refusal(412, "Self-discovered");
    if (!info_.tryAcquire(remoteAddressOf(request)))
        co_return refusal(429, "Too many requests");
    // Reached when our own fingerprint arrives from an address other than loopback; unlike the
    // loopback probe, this request has already used a token.
    if (selfProbe)
        co_return refusal(412, "Self-discovered");
    if (!options_.discoverable())
        co_return refusal(404, "Not available");
    const RegisterDto own = ownRegisterDto(start);
    if (request.query.hasQueryItem(QStringLiteral("announce"))) {
        // Without a port parameter the peer is taken to listen on our own port number. Text that
        // is no number, such as port=abc, empties the value: the log says invalid and nothing is
        // registered, but the peer still gets its 200 answer.
        std::optional<int> port = start.port;
        if (request.query.hasQueryItem(QStringLiteral("port"))) {
            bool ok = false;
            const int given = request.query.queryItemValue(QStringLiteral("port")).toInt(&ok);
            port = ok ? std::optional<int>(given) : std::nullopt;
        }
        const QString remote = remoteAddressOf(request);
        options_.addLog(QStringLiteral("[TCP] Received /INFO from %1:%2")
                            .arg(remote, port ? QString::number(*port) : QStringLiteral("invalid")));
        if (port && isServerPort(*port)) {
            // A missing deviceId is passed on as no fingerprint, which keeps it apart from one
            // that was sent empty.
            const std::optional<QString> fingerprint = request.query.hasQueryItem(QStringLiteral("deviceId"))
                                                           ? std::optional(deviceId)
                                                           : std::nullopt;
            options_.registerAnnouncingPeer(remote, *port, fingerprint);
        }
    }
    co_return jsonResponse(200, own.toJson());
}

RegisterDto DiscoveryRoutes::ownRegisterDto(const ServerStart& start) const {
    return RegisterDto{start.alias,       options_.deviceModel, DeviceType::windows,
                       start.fingerprint, start.port,           protocolVersion};
}

QCoro::Task<HttpResponse> DiscoveryRoutes::handleHello(HttpRequest& request, ServerStart start) {
    const JsonObjectBody body = co_await readJsonObjectBody(request);
    if (!body)
        co_return body.refusal();
    RegisterDto dto;
    try {
        dto = RegisterDto::fromJson(body.object);
    } catch (const FormatError&) {
        co_return refusal(400, "Request body malformed");
    }
    if (dto.fingerprint == start.fingerprint)
        co_return refusal(412, "Self-discovered");
    // Tested before discoverability, so an incompatible peer gets 405 even while we are hidden.
    if (!isCompatibleVersion(dto.version))
        co_return refusal(405, "Incompatible application");
    if (!options_.discoverable())
        co_return refusal(404, "Not available");
    // The port is optional in the parsed body, so its presence is tested before its value, and
    // both before the cast to int below.
    if (!dto.port || !isServerPort(*dto.port))
        co_return refusal(400, "Sender port is invalid");
    const Device device = deviceFromRegisterDto(dto, remoteAddressOf(request), int(*dto.port));
    options_.upsertNearbyDevice(device);
    const QString presented = certificateFingerprint(request.peerCertificate);
    if (sameFingerprint(presented, device.fingerprint)) {
        // Paired devices are stored under the certificate's own form of the fingerprint.
        Device proven = device;
        // Only this copy takes the certificate's spelling; the nearby list has already received
        // the fingerprint as the peer sent it.
        proven.fingerprint = presented;
        options_.updateFavoriteAddress(proven);
    }
    co_return jsonResponse(200, ownRegisterDto(start).toJson());
}
