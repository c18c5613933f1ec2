#pragma once

#include "net/http/HttpRequest.h"
#include "net/http/HttpResponse.h"

#include <functional>

// The answer to a second start that asks the running instance to show its window: with our
// application identifier as the "token" and from a loopback address, 200 "OK" after starting to
// bring the window to the front (the reply does not wait for it); anything else 403 "Not allowed"
// with the window untouched.
HttpResponse handleShowRequest(const HttpRequest& request, const std::function<void()>& bringWindowToFront);
