/*
 * Binds the handler to POST on the show path; the route captures this object, which must therefore
 * outlive the route's use.
 */
#include "startup/ShowRoutes.h"

#include "net/http/ApiPaths.h"

ShowRoutes::ShowRoutes(Handler show)
    : show_(std::move(show)) {}

void ShowRoutes::registerRoutes(Router& router, const ServerStart&) {
    router.add("POST", apiPath("show"), [this](HttpRequest& request) { return show_(request); });
}
