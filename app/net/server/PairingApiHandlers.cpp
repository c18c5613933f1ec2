/*
 * Answers info with this device's own description, and hello, pair and show with the not-built
 * reply. The values of one server start travel inside the info handler, while options and limiters
 * stay in this object, which must therefore outlive the router. Info recognises the server's own
 * probe by its fingerprint.
 */
#include "net/server/PairingApiHandlers.h"

#include "net/discovery/RegisterDto.h"
#include "net/guards/JsonResponse.h"
#include "net/guards/RequestGuards.h"
#include "net/server/ApiPaths.h"

namespace {

HttpResponse refusal(int status, const char* message) {
    return jsonResponse(status, std::nullopt, false, QString::fromLatin1(message));
}

} // namespace

PairingApiHandlers::PairingApiHandlers(Options options)
    : options_(std::move(options)) {}

void PairingApiHandlers::registerRoutes(Router& router, const ServerStart& start) {
    // Captured by value, since the handler can run after the reference passed in is gone;
    // handleInfo copies it again into its coroutine frame.
    router.add("GET", apiPath("info"),
               [this, start](HttpRequest& request) { return handleInfo(request, start); });
    router.add("POST", apiPath("hello"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        // The body is read before the 501, so one over the limit gets 413 instead.
        const auto body = co_await readRequestBody(request);
        if (!body)
            co_return refusal(413, "Request body too large");
        co_return notBuiltResponse();
    });
    router.add("POST", apiPath("pair"), [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        if (!pair_.tryAcquire(remoteAddressOf(request)))
            co_return refusal(429, "Too many requests");
        co_return notBuiltResponse();
    });
    router.add("POST", apiPath("show"),
               [](HttpRequest&) -> QCoro::Task<HttpResponse> { co_return notBuiltResponse(); });
}

QCoro::Task<HttpResponse> PairingApiHandlers::handleInfo(HttpRequest& request, ServerStart start) {
    const QString deviceId = request.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded);
    const bool selfProbe = !deviceId.isEmpty() && deviceId == start.fingerprint;
    // Our own readiness probe is answered before a token is taken, so a burst of local info
    // requests can never make a start fail.
    if (selfProbe && request.remoteAddress.isLoopback())
        co_return refusal(412, "Self-discovered");
    if (!info_.tryAcquire(remoteAddressOf(request)))
        co_return refusal(429, "Too many requests");
    // Reached with our own fingerprint from a non-loopback address: the same 412, but at the cost
    // of a token.
    if (selfProbe)
        co_return refusal(412, "Self-discovered");
    // Asked anew per request, after the probe cases, so a readiness check gets its 412 even while
    // this returns false.
    if (!options_.discoverable())
        co_return refusal(404, "Not available");
    const RegisterDto own{start.alias,       options_.deviceModel, DeviceType::windows,
                          start.fingerprint, start.port,           protocolVersion};
    co_return jsonResponse(200, own.toJson());
}
