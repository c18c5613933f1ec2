#include "net/guards/PlaceholderRoute.h"

#include "net/guards/RequestGuards.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"
#include "net/http/RouteGroup.h"

void addPlaceholderRoute(Router& router, const QByteArray& method, const char* path, RateLimiter* limiter,
                         std::function<bool(const HttpRequest&)> admitted) {
    router.add(method, apiPath(path),
               [limiter, admitted = std::move(admitted)](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                   if (limiter && !limiter->tryAcquire(remoteAddressOf(request)))
                       co_return rateLimitedResponse();
                   if (admitted && !admitted(request))
                       co_return errorResponse(401, QStringLiteral("unpaired-devices"));
                   co_return notBuiltResponse();
               });
}
