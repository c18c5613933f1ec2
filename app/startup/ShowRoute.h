#pragma once

#include "core/Container.h"
#include "net/http/HttpRequest.h"
#include "net/http/HttpResponse.h"
#include "net/http/RouteGroup.h"

#include <QCoro/QCoroTask>
#include <functional>

// How the running instance answers the show route. The window is not state of the container, so
// the application's entry gives the answer (over its window) as an override; without one the route
// answers as not built.
struct ShowRoute {
    std::function<HttpResponse(const HttpRequest&)> answer;
};

inline const Provider<ShowRoute> showRouteProvider = requiredProvider<ShowRoute>("showRouteProvider");

inline QCoro::Task<HttpResponse> answerShowRequest(Container* container, HttpRequest& request) {
    if (!container->has(showRouteProvider))
        co_return notBuiltResponse();
    co_return container->read(showRouteProvider).answer(request);
}
