/*
 * Registers the pairing route so that a request must pass the limiter before the handler sees it.
 */
#include "net/pairing/PairRoutes.h"

#include "net/guards/RequestGuards.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"

PairRoutes::PairRoutes(Handler pair)
    : pair_(std::move(pair)) {}

void PairRoutes::registerRoutes(Router& router, const ServerStart&) {
    // The route captures this, so the object must outlive the router's use of it.
    router.add("POST", apiPath("pair"), [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        if (!limiter_.tryAcquire(remoteAddressOf(request)))
            co_return jsonResponse(429, std::nullopt, false, QStringLiteral("Too many requests"));
        co_return co_await pair_(request);
    });
}
