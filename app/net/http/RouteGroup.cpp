/*
 * Answers 501 without reading the request, directly or as a handler.
 */
#include "net/http/RouteGroup.h"

HttpResponse notBuiltResponse() {
    return HttpResponse::text(501, "Not implemented");
}

QCoro::Task<HttpResponse> notBuiltRoute(HttpRequest&) {
    co_return notBuiltResponse();
}
