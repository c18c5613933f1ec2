#pragma once

#include "net/guards/RateLimiter.h"
#include "net/http/Router.h"

// A route whose handler is not part of this build yet, behind its rate limit (when given). What
// passes is answered as not built.
void addPlaceholderRoute(Router& router, const QByteArray& method, const char* path, RateLimiter* limiter);
