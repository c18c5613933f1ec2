#include "net/http/RouteGroup.h"

HttpResponse notBuiltResponse() {
    return HttpResponse::text(501, "Not implemented");
}
