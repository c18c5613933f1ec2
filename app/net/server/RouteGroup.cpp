/*
 * Builds the one 501 reply that unbuilt routes share.
 */
#include "net/server/RouteGroup.h"

HttpResponse notBuiltResponse() {
    return HttpResponse::text(501, "Not implemented");
}
