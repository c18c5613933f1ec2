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
struct OutgoingWebcamSession;

// What the other side of a session must present: the session's id and token, the pair id it sends
// back to us and its certificate's fingerprint.
struct SessionPeerProof {
    QString sessionId;
    QString sessionToken;
    QString pairId;
    QString fingerprint;
};

// The webcam session routes of both sides: the host's (preflight, create, candidates, state, commands,
// end), registered only on a desktop, and the controller's (state, candidates). Every route runs the
// same frame: its rate limit, its authentication, its body limit, then the work, with the route's
// own codes for a body that is too large or malformed. Every reply carries the no-store headers.
class SessionRoutes : public RouteGroup {
public:
    // `clock` drives the rate limits (tests hold it still).
    SessionRoutes(WebcamSessionNotifier& engine, const FavoriteDevicesNotifier& favorites,
                  RateLimiter::Clock clock = &RateLimiter::monotonicMicros);

    void registerRoutes(Router& router, const ServerStart& start) override;

private:
    QCoro::Task<HttpResponse> handlePreflight(HttpRequest& request);
    QCoro::Task<HttpResponse> handleCreateSession(HttpRequest& request);
    QCoro::Task<HttpResponse> handleSessionCandidates(HttpRequest& request);
    QCoro::Task<HttpResponse> handleGetSession(HttpRequest& request);
    QCoro::Task<HttpResponse> handleSessionCommand(HttpRequest& request);
    QCoro::Task<HttpResponse> handleEndSession(HttpRequest& request);
    QCoro::Task<HttpResponse> handleControllerState(HttpRequest& request);
    QCoro::Task<HttpResponse> handleControllerCandidates(HttpRequest& request);
    // The proof of the session this installation views, while its controller's side is there.
    std::optional<SessionPeerProof> controllerSideProof() const;

    WebcamSessionNotifier& engine_;
    const FavoriteDevicesNotifier& favorites_;
    RateLimiter preflight_;
    RateLimiter create_;
    // Shared by the host's and the controller's routes of the same kind.
    RateLimiter candidates_;
    RateLimiter state_;
    RateLimiter commands_;
};

// Of the host session: the controller's proof; of the session we view: the host's.
std::optional<SessionPeerProof> sessionPeerProof(const IncomingWebcamSession* session);
std::optional<SessionPeerProof> sessionPeerProof(const OutgoingWebcamSession* session);

// Whether the request belongs to the session with that id: an opaque id naming the current session, a
// bearer token in the token syntax, the session's pair id and the peer's fingerprint (letter case
// aside, and presented by its TLS certificate), and the session's token, compared without an early
// exit.
bool authorizeSessionRequest(const HttpRequest& request, const QString& sessionId,
                             const std::optional<SessionPeerProof>& proof);
