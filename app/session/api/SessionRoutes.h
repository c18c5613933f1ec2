#pragma once

#include "net/guards/RateLimiter.h"
#include "net/http/RouteGroup.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <functional>
#include <optional>

class FavoriteDevicesNotifier;
class WebcamSessionNotifier;
struct IncomingWebcamSession;

// The webcam session routes of both sides: the host's (preflight, create, candidates, state, commands,
// end), registered only on a desktop, and the controller's (state, candidates). Every route runs the
// same frame: its rate limit, its authentication, its body limit, then the work, with the route's
// own codes for a body that is too large or malformed. Every reply carries the no-store headers.
class SessionRoutes : public RouteGroup {
public:
    SessionRoutes(WebcamSessionNotifier& engine, const FavoriteDevicesNotifier& favorites);

    void registerRoutes(Router& router, const ServerStart& start) override;

private:
    QCoro::Task<HttpResponse> handlePreflight(HttpRequest& request);
    QCoro::Task<HttpResponse> handleCreateSession(HttpRequest& request);
    QCoro::Task<HttpResponse> handleSessionCandidates(HttpRequest& request);
    QCoro::Task<HttpResponse> handleGetSession(HttpRequest& request);
    QCoro::Task<HttpResponse> handleSessionCommand(HttpRequest& request);
    QCoro::Task<HttpResponse> handleEndSession(HttpRequest& request);
    QCoro::Task<HttpResponse> handleControllerSessionRequest(HttpRequest& request, RateLimiter& limiter);

    WebcamSessionNotifier& engine_;
    const FavoriteDevicesNotifier& favorites_;
    RateLimiter preflight_{20};
    RateLimiter create_{8};
    // Shared by the host's and the controller's routes of the same kind.
    RateLimiter candidates_{120};
    RateLimiter state_{120};
    RateLimiter commands_{120};
};

// Whether the request belongs to the host session with that id: an opaque id naming the current
// session, a bearer token in the token syntax, the session's pair id and the controller's fingerprint
// (letter case aside, and presented by its TLS certificate), and the session's token, compared without
// an early exit.
bool authorizeSessionRequest(const HttpRequest& request, const QString& sessionId,
                             const IncomingWebcamSession* session);
