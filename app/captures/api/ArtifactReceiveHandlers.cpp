/*
 * Serves the artifact routes of a controller session. Each handler first passes admit, which
 * charges the route's own rate limit and then proves the caller, and then runs its work through
 * answeringApiErrors. The two uploads share handleUpload and differ only in content kind and
 * limiter. The transfer itself is left to the receiver and the follow-up, reached through
 * followUp_, while the code here reads the request and shapes the JSON reply. The handlers are
 * coroutines that hold the request by reference, so it must stay alive until the reply is ready.
 */
#include "captures/api/ArtifactReceiveHandlers.h"

#include "captures/Loggers.h"
#include "captures/followup/ArtifactFollowUp.h"
#include "captures/receive/ArtifactReceiver.h"
#include "captures/receive/UploadRequestHeaders.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/guards/ApiErrorReplies.h"
#include "net/guards/RequestGuards.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"
#include "net/pairing/PeerAuthentication.h"

namespace {

const QString kTransferExpired = QStringLiteral("transfer-expired");
const QString kInvalidManifest = QStringLiteral("invalid-artifact-manifest");
// In bytes, 64 KiB. A body that readRequestBody does not deliver under this limit is answered 413
// and never parsed.
constexpr qint64 manifestBodyLimit = 65536;

// The names in angle brackets are the keys under which registerRoutes looks up the ids in
// request.params, so the two places must change together.
const char* const artifactPath = "webcam/controller-sessions/<sessionId>/artifacts/<artifactId>";

// A reply of the cancel route: the cancellation's real outcome. What was canceled, now or before, is a
// success; an artifact that has already arrived or that there is nothing of is not.
HttpResponse cancelReply(ArtifactTransferCancelResult result) {
    // Only notActive leaves the switch, for the 404 at the end; a result without a case of its own
    // would end there too.
    switch (result) {
    case ArtifactTransferCancelResult::canceled:
    case ArtifactTransferCancelResult::alreadyCanceled:
        return jsonResponse(200, QJsonObject{{QStringLiteral("result"), QString::fromLatin1(nameOf(result))}},
                            true);
    case ArtifactTransferCancelResult::alreadyComplete:
        return errorResponse(409, QStringLiteral("invalid-session-state"));
    case ArtifactTransferCancelResult::notActive:
        break;
    }
    return errorResponse(404, QStringLiteral("artifact-not-found"));
}

} // namespace

// The work of each route is a named lambda: a lambda written inside a co_await expression is destroyed
// twice by the compiler we build with.

ArtifactReceiveHandlers::ArtifactReceiveHandlers(std::function<ArtifactFollowUp&()> followUp,
                                                 const FavoriteDevicesNotifier& favorites,
                                                 RateLimiter::Clock clock)
    : followUp_(std::move(followUp))
    , favorites_(favorites)
    , prepare_(30, clock)
    , media_(12, clock)
    , poster_(30, clock)
    , status_(120, clock)
    , cancel_(30, clock) {}

// Status and cancel share the bare artifact path and are told apart by their method alone. The
// registered lambdas capture this, so the object must outlive the router's use of them.
void ArtifactReceiveHandlers::registerRoutes(Router& router, const ServerStart&) {
    using Handler = QCoro::Task<HttpResponse> (ArtifactReceiveHandlers::*)(HttpRequest&, QString, QString);
    // The handler pointer is copied into the inner lambda, because the parameters of this helper
    // are gone by the time a request comes.
    const auto route = [&](const QByteArray& method, const QString& suffix, Handler handler) {
        router.add(method, apiPath(artifactPath) + suffix, [this, handler](HttpRequest& request) {
            return (this->*handler)(request, request.params.value(QStringLiteral("sessionId")),
                                    request.params.value(QStringLiteral("artifactId")));
        });
    };
    route("POST", QStringLiteral("/prepare"), &ArtifactReceiveHandlers::handleArtifactPrepare);
    route("POST", QStringLiteral("/media"), &ArtifactReceiveHandlers::handleMediaUpload);
    route("POST", QStringLiteral("/poster"), &ArtifactReceiveHandlers::handlePosterUpload);
    route("GET", QString(), &ArtifactReceiveHandlers::handleArtifactStatus);
    route("DELETE", QString(), &ArtifactReceiveHandlers::handleArtifactDelete);
}

// Checks the ids, the token's presence and the paired device before it calls followUp_, so a
// request that fails early does not cause the records store to load. The pair id returned is that
// of the device found, not text taken over from the request.
std::optional<AuthenticatedTransferRequest>
ArtifactReceiveHandlers::authenticateTransferRequest(const HttpRequest& request, const QString& sessionId,
                                                     const QString& artifactId) const {
    if (!isOpaqueId(sessionId) || !isOpaqueId(artifactId))
        return std::nullopt;
    const std::optional<QString> token = bearerTokenOf(request);
    if (!token)
        return std::nullopt;
    const std::optional<FavoriteDevice> peer = findRequestPeer(request, favorites_);
    if (!peer)
        return std::nullopt;
    // The lease is checked against the id of the device just identified, so one paired device
    // cannot use a token that belongs to another device's session.
    if (!followUp_().receiver().verifyTransferLease(artifactId, peer->id, sessionId, *token))
        return std::nullopt;
    return AuthenticatedTransferRequest{.pairId = peer->id, .bearerToken = *token};
}

// The result holds exactly one of two things, so each handler tests for the refusal first and may
// then take the caller with std::get, which cannot throw at that point.
ArtifactReceiveHandlers::Admission ArtifactReceiveHandlers::admit(RateLimiter& limiter,
                                                                  const HttpRequest& request,
                                                                  const QString& sessionId,
                                                                  const QString& artifactId) const {
    // The limit is charged before the proof, so failed attempts count against it as well and cost
    // no lookup of devices or leases once it is used up.
    if (!tryAcquireRateLimit(limiter, remoteAddressOf(request)))
        return rateLimitedResponse();
    const std::optional<AuthenticatedTransferRequest> caller =
        authenticateTransferRequest(request, sessionId, artifactId);
    // Every failed proof gets the same code, so the reply does not tell a malformed id from an
    // unknown device or an expired lease.
    if (!caller)
        return errorResponse(401, kTransferExpired);
    return *caller;
}

// The lambda borrows the request and lives in this coroutine's frame, so it has to be awaited
// before the handler ends. The ids are taken by value for the same reason: the frame outlives the
// call that passed them.
QCoro::Task<HttpResponse>
ArtifactReceiveHandlers::handleArtifactPrepare(HttpRequest& request, QString sessionId, QString artifactId) {
    const Admission admitted = admit(prepare_, request, sessionId, artifactId);
    if (const HttpResponse* refusal = std::get_if<HttpResponse>(&admitted))
        co_return *refusal;
    const AuthenticatedTransferRequest caller = std::get<AuthenticatedTransferRequest>(admitted);
    const auto work = [this, &request, caller, sessionId, artifactId]() -> QCoro::Task<HttpResponse> {
        const std::optional<QString> text = co_await readRequestBody(request, manifestBodyLimit);
        if (!text)
            co_return errorResponse(413, kInvalidManifest);
        const ArtifactManifest manifest = parseArtifactManifest(readJsonValue(text->toUtf8()));
        // The lease was proved for the artifact id in the path, so a manifest that names another
        // one is refused; otherwise a caller could prepare an artifact its lease does not cover.
        if (manifest.artifactId != artifactId)
            co_return errorResponse(409, kInvalidManifest);
        QCoro::Task<ArtifactPrepareReply> preparing = followUp_().receiver().prepareIncomingArtifact(
            manifest, caller.pairId, sessionId, caller.bearerToken);
        const ArtifactPrepareReply reply = co_await preparing;
        co_return jsonResponse(200, artifactPrepareReplyToJson(reply), true);
    };
    // Only this route hands answeringApiErrors a code of its own, since only here does the work
    // parse a manifest.
    co_return co_await answeringApiErrors(work, kInvalidManifest);
}

// Not a coroutine itself: it hands on the task of handleUpload, whose frame takes over the ids,
// and the limiter passed by reference is a member that lives as long as this object.
QCoro::Task<HttpResponse> ArtifactReceiveHandlers::handleMediaUpload(HttpRequest& request, QString sessionId,
                                                                     QString artifactId) {
    return handleUpload(request, std::move(sessionId), std::move(artifactId), ArtifactContentKind::media,
                        media_);
}

QCoro::Task<HttpResponse> ArtifactReceiveHandlers::handlePosterUpload(HttpRequest& request, QString sessionId,
                                                                      QString artifactId) {
    return handleUpload(request, std::move(sessionId), std::move(artifactId), ArtifactContentKind::poster,
                        poster_);
}

// Judges the headers before the body is passed on, so an upload refused here is answered without
// its content being received.
QCoro::Task<HttpResponse> ArtifactReceiveHandlers::handleUpload(HttpRequest& request, QString sessionId,
                                                                QString artifactId, ArtifactContentKind kind,
                                                                RateLimiter& limiter) {
    const Admission admitted = admit(limiter, request, sessionId, artifactId);
    if (const HttpResponse* refusal = std::get_if<HttpResponse>(&admitted))
        co_return *refusal;
    const AuthenticatedTransferRequest caller = std::get<AuthenticatedTransferRequest>(admitted);
    const UploadRequestHeaders headers =
        readUploadRequestHeaders(request.headers, request.body->declaredLength());
    // The upload token is a second proof beside the bearer token that admit has checked. Its
    // absence has its own code, so the sender can tell it from an expired lease.
    if (!headers.uploadToken)
        co_return errorResponse(401, QStringLiteral("invalid-upload-token"));
    if (!headers.contentLength || !headers.contentType) {
        // A missing length and a missing type get the same reply, so this log line is where the
        // two can be told apart.
        qCWarning(logArtifactReceive).noquote()
            << QStringLiteral("Rejected %1 upload for %2 before receipt: contentLength=%3, contentType=%4")
                   .arg(QString::fromLatin1(nameOf(kind)), artifactId,
                        UploadRequestHeaders::printable(headers.contentLength),
                        UploadRequestHeaders::printable(headers.contentType));
        co_return errorResponse(400, QStringLiteral("artifact-size-mismatch"));
    }
    const auto work = [this, &request, caller, headers, kind, sessionId,
                       artifactId]() -> QCoro::Task<HttpResponse> {
        // The receiver gets the pair id, session and bearer token again along with the body, and
        // not merely the word of admit that the caller was let in.
        QCoro::Task<ArtifactTransferStatusDocument> receiving = followUp_().receiver().receiveArtifactContent(
            artifactId, request.body, kind, headers, caller.pairId, sessionId, caller.bearerToken);
        const ArtifactTransferStatusDocument document = co_await receiving;
        co_return jsonResponse(200, artifactTransferStatusDocumentToJson(document), true);
    };
    co_return co_await answeringApiErrors(work);
}

QCoro::Task<HttpResponse>
ArtifactReceiveHandlers::handleArtifactStatus(HttpRequest& request, QString sessionId, QString artifactId) {
    const Admission admitted = admit(status_, request, sessionId, artifactId);
    if (const HttpResponse* refusal = std::get_if<HttpResponse>(&admitted))
        co_return *refusal;
    // Nothing is awaited inside, but the lookup still runs as a coroutine under
    // answeringApiErrors, so that an error it throws is answered in the same way as in the other
    // routes.
    const auto work = [this, sessionId, artifactId]() -> QCoro::Task<HttpResponse> {
        const ArtifactTransferStatusDocument document =
            followUp_().receiver().transferStatusDocument(sessionId, artifactId);
        co_return jsonResponse(200, artifactTransferStatusDocumentToJson(document), true);
    };
    co_return co_await answeringApiErrors(work);
}

QCoro::Task<HttpResponse>
ArtifactReceiveHandlers::handleArtifactDelete(HttpRequest& request, QString sessionId, QString artifactId) {
    const Admission admitted = admit(cancel_, request, sessionId, artifactId);
    if (const HttpResponse* refusal = std::get_if<HttpResponse>(&admitted))
        co_return *refusal;
    const auto work = [this, sessionId, artifactId]() -> QCoro::Task<HttpResponse> {
        // The cancel goes through the follow-up and not straight to the receiver, because the
        // artifact's record has to be settled along with the transfer.
        QCoro::Task<ArtifactTransferCancelResult> canceling =
            followUp_().cancelIncomingArtifact(sessionId, artifactId);
        const ArtifactTransferCancelResult result = co_await canceling;
        co_return cancelReply(result);
    };
    co_return co_await answeringApiErrors(work);
}
