#pragma once

#include "artifacts/TransferEnums.h"
#include "captures/api/AuthenticatedTransferRequest.h"
#include "net/guards/RateLimiter.h"
#include "net/http/RouteGroup.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

class ArtifactFollowUp;
class FavoriteDevicesNotifier;

// The controller's artifact routes, which its hosts call back to deliver their captures: prepare, the
// poster and media uploads, the transfer status and the cancel. Each runs the same frame: its rate
// limit per remote address, the authentication against the paired devices and the session's receiving
// lease (any failure of which is 401 "transfer-expired"), the work, and an answer in JSON with the
// no-store headers.
class ArtifactReceiveHandlers : public RouteGroup {
public:
    // `followUp` is looked up when a request comes, so that the records store loads only when needed;
    // `clock` drives the rate limits (tests hold it still).
    ArtifactReceiveHandlers(std::function<ArtifactFollowUp&()> followUp,
                            const FavoriteDevicesNotifier& favorites,
                            RateLimiter::Clock clock = &RateLimiter::monotonicMicros);

    void registerRoutes(Router& router, const ServerStart& start) override;

    // Both ids opaque, the three proof headers present, a paired device with that pair id and
    // fingerprint whose TLS certificate the request presented, and a live receiving lease of the session
    // for that device and artifact whose token hash matches the bearer token.
    std::optional<AuthenticatedTransferRequest> authenticateTransferRequest(const HttpRequest& request,
                                                                            const QString& sessionId,
                                                                            const QString& artifactId) const;

    QCoro::Task<HttpResponse> handleArtifactPrepare(HttpRequest& request, QString sessionId,
                                                    QString artifactId);
    QCoro::Task<HttpResponse> handleMediaUpload(HttpRequest& request, QString sessionId, QString artifactId);
    QCoro::Task<HttpResponse> handlePosterUpload(HttpRequest& request, QString sessionId, QString artifactId);
    QCoro::Task<HttpResponse> handleArtifactStatus(HttpRequest& request, QString sessionId,
                                                   QString artifactId);
    QCoro::Task<HttpResponse> handleArtifactDelete(HttpRequest& request, QString sessionId,
                                                   QString artifactId);

private:
    // Who the request proved to be, or the refusal it gets before the route's work.
    using Admission = std::variant<AuthenticatedTransferRequest, HttpResponse>;

    // The frame every route begins with: its rate limit per remote address (429), then the request's
    // proof (401 "transfer-expired").
    Admission admit(RateLimiter& limiter, const HttpRequest& request, const QString& sessionId,
                    const QString& artifactId) const;
    QCoro::Task<HttpResponse> handleUpload(HttpRequest& request, QString sessionId, QString artifactId,
                                           ArtifactContentKind kind, RateLimiter& limiter);

    std::function<ArtifactFollowUp&()> followUp_;
    const FavoriteDevicesNotifier& favorites_;
    RateLimiter prepare_;
    RateLimiter media_;
    RateLimiter poster_;
    RateLimiter status_;
    RateLimiter cancel_;
};
