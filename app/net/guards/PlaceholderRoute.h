#pragma once

#include "net/guards/RateLimiter.h"
#include "net/http/Router.h"

#include <functional>

// A route whose handler is not part of this build yet, behind the checks the real one will have: its
// rate limit (when given) and an admission check (when given, 401 "unpaired-devices" for a request it
// refuses). What passes is answered as not built.
void addPlaceholderRoute(Router& router, const QByteArray& method, const char* path, RateLimiter* limiter,
                         std::function<bool(const HttpRequest&)> admitted = {});
