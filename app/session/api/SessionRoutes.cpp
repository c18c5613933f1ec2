/*
 * Turns HTTP requests about webcam sessions into calls on the session engine and turns the results
 * into JSON replies. A handler first settles who is asking: preflight and create look the caller
 * up among the paired peers, while the others compare the request with a SessionPeerProof built
 * from the engine's current session. Only then is a body read and parsed, inside a work lambda
 * whose thrown ApiError becomes the reply. Since reading a body suspends the handler, the work
 * asks the engine for its state afresh instead of keeping session pointers from before. The
 * limiters are members, so their counts span requests.
 */
#include "session/api/SessionRoutes.h"

#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/guards/ApiErrorReplies.h"
#include "net/guards/RequestGuards.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"
#include "net/pairing/PeerAuthentication.h"
#include "session/cameras/PreflightProbe.h"
#include "session/host/WebcamSessionNotifier.h"
#include "session/model/CreateSession.h"
#include "session/model/IceCandidateDto.h"
#include "session/model/SessionCommand.h"

namespace {

const QString kInvalidSessionState = QStringLiteral("invalid-session-state");
const QString kInvalidCommand = QStringLiteral("invalid-command");
const QString kIceFailed = QStringLiteral("ice-failed");
// 256 KiB for the body that creates a session; the other JSON bodies get 64 KiB.
constexpr qint64 createBodyLimit = 262144;
constexpr qint64 bodyLimit = 65536;

HttpResponse emptyReply() {
    return jsonResponse(200, QByteArrayLiteral("{}"), true);
}

// What a route answers for a body it cannot use: too large (413) and malformed (400).
struct BodyCodes {
    QString tooLarge;
    QString malformed;
};

// The route's work on its JSON body. A body over the limit is refused with 413; a body that is not
// UTF-8 JSON, or that the route's reader refuses, with 400; an ApiError of the work with its own
// status and code. Anything else is left to the server.
QCoro::Task<HttpResponse> withJsonBody(HttpRequest& request, qint64 limit, BodyCodes codes,
                                       std::function<QCoro::Task<HttpResponse>(QJsonValue)> work) {
    // The limit, codes and work are copied into the lambda, but the request is held by reference,
    // so the caller must keep it alive until this task finishes. The body is read inside the
    // lambda, so that an error thrown while reading or parsing is answered in the same way as one
    // thrown by the work.
    auto readAndWork = [&request, limit, codes, work]() -> QCoro::Task<HttpResponse> {
        const std::optional<QString> text = co_await readRequestBody(request, limit);
        if (!text)
            co_return errorResponse(413, codes.tooLarge);
        co_return co_await work(readJsonValue(text->toUtf8()));
    };
    co_return co_await answeringApiErrors(readAndWork, codes.malformed);
}

// True means refuse. Asking is not free: each call tries to take a permit for the remote address,
// so call it once per request.
bool limited(RateLimiter& limiter, const HttpRequest& request) {
    return !tryAcquireRateLimit(limiter, remoteAddressOf(request));
}

// What a route of one session answers before its work: 429 past its rate limit, then 401
// "invalid-session-token" unless the request carries the proof of that session; nothing when the work
// may begin.
std::optional<HttpResponse> sessionRefusal(RateLimiter& limiter, const HttpRequest& request,
                                           const QString& sessionId,
                                           const std::optional<SessionPeerProof>& proof) {
    // The limit comes before the proof, so requests with a wrong token use up the address's
    // allowance too.
    if (limited(limiter, request))
        return rateLimitedResponse();
    if (!authorizeSessionRequest(request, sessionId, proof))
        return errorResponse(401, QStringLiteral("invalid-session-token"));
    return std::nullopt;
}

} // namespace

// The work of each route is a named lambda, and its body codes a named value: GCC 12 destroys a lambda or
// an aggregate written inside a co_await expression twice (scripts/check-awaits).

std::optional<SessionPeerProof> sessionPeerProof(const IncomingWebcamSession* session) {
    // No session gives no proof, and authorizeSessionRequest refuses a missing proof, so callers
    // can pass the engine's pointer on without a null check of their own.
    if (!session)
        return std::nullopt;
    return SessionPeerProof{session->sessionId, session->sessionToken, session->incomingPairId,
                            session->controller.fingerprint};
}

std::optional<SessionPeerProof> sessionPeerProof(const OutgoingWebcamSession* session) {
    if (!session)
        return std::nullopt;
    // The pair id again comes from incomingPairId, but the fingerprint is now the host's, because
    // here the host is the one calling us.
    return SessionPeerProof{session->sessionId, session->sessionToken, session->incomingPairId,
                            session->host.fingerprint};
}

bool authorizeSessionRequest(const HttpRequest& request, const QString& sessionId,
                             const std::optional<SessionPeerProof>& proof) {
    // The id from the path must match the current session, so a request for an earlier session
    // fails here even if its other credentials were right then.
    if (!isOpaqueId(sessionId) || !proof || proof->sessionId != sessionId)
        return false;
    const std::optional<QString> token = bearerTokenOf(request);
    if (!token)
        return false;
    if (QString::fromUtf8(request.header("x-webcam-pair-id")) != proof->pairId)
        return false;
    // Both sides are lowered before comparing, so a header of "AB12" matches a stored "ab12". The
    // header alone proves nothing, as the caller writes it; presentsFingerprint ties it to the
    // certificate of the connection.
    const QString fingerprint = QString::fromUtf8(request.header("x-webcam-fingerprint")).toLower();
    if (fingerprint != proof->fingerprint.toLower() || !presentsFingerprint(request, fingerprint))
        return false;
    return constantTimeEquals(*token, proof->sessionToken);
}

// All five limiters run on the one clock passed in, so a test that supplies its own controls them
// together.
SessionRoutes::SessionRoutes(WebcamSessionNotifier& engine, const FavoriteDevicesNotifier& favorites,
                             RateLimiter::Clock clock)
    : engine_(engine)
    , favorites_(favorites)
    , preflight_(20, clock)
    , create_(8, clock)
    , candidates_(120, clock)
    , state_(120, clock)
    , commands_(120, clock) {}

void SessionRoutes::registerRoutes(Router& router, const ServerStart&) {
    const auto route = [&](const QByteArray& method, const char* path, auto handler) {
        // The handler, a pointer to a member function, is captured by value because this local
        // helper is gone when requests arrive. The stored lambda also keeps `this`, so these
        // routes must outlive the router's use of them.
        router.add(method, apiPath(path),
                   [this, handler](HttpRequest& request) { return (this->*handler)(request); });
    };
    route("PUT", "webcam/controller-sessions/<sessionId>/state", &SessionRoutes::handleControllerState);
    route("POST", "webcam/controller-sessions/<sessionId>/candidates",
          &SessionRoutes::handleControllerCandidates);
    // Decided once, at registration: on a device that is not a desktop the paths below are not
    // added at all, while the two controller routes above exist on both kinds.
    if (!isDesktopDevice(engine_.dependencies().device.deviceType))
        return;
    route("GET", "webcam/preflight", &SessionRoutes::handlePreflight);
    route("POST", "webcam/sessions", &SessionRoutes::handleCreateSession);
    route("POST", "webcam/sessions/<sessionId>/candidates", &SessionRoutes::handleSessionCandidates);
    route("GET", "webcam/sessions/<sessionId>", &SessionRoutes::handleGetSession);
    route("POST", "webcam/sessions/<sessionId>/commands", &SessionRoutes::handleSessionCommand);
    route("DELETE", "webcam/sessions/<sessionId>", &SessionRoutes::handleEndSession);
}

QCoro::Task<HttpResponse> SessionRoutes::handlePreflight(HttpRequest& request) {
    if (limited(preflight_, request))
        co_return rateLimitedResponse();
    const std::optional<FavoriteDevice> peer = findRequestPeer(request, favorites_);
    if (!peer)
        co_return errorResponse(401, QStringLiteral("unpaired-devices"));
    // The peer is copied into the lambda, and busy is handed over as a callback, not a value, so
    // that buildPreflightReply can ask for it after its own waiting.
    const auto work = [this, peer]() -> QCoro::Task<HttpResponse> {
        const WebcamSessionNotifier::Dependencies& deps = engine_.dependencies();
        const PreflightSources sources{deps.device, deps.captureEngine, [this] { return engine_.busy(); }};
        const PreflightReply reply = co_await buildPreflightReply(*peer, sources);
        co_return jsonResponse(200, reply.toJson(), true);
    };
    co_return co_await answeringApiErrors(work);
}

QCoro::Task<HttpResponse> SessionRoutes::handleCreateSession(HttpRequest& request) {
    if (limited(create_, request))
        co_return rateLimitedResponse();
    const std::optional<FavoriteDevice> peer = findRequestPeer(request, favorites_);
    if (!peer)
        co_return errorResponse(401, QStringLiteral("unpaired-devices"));
    // Taken before the body is read and passed by value, so the work does not need the request
    // itself.
    const QString remoteAddress = remoteAddressOf(request);
    const auto work = [this, peer, remoteAddress](QJsonValue body) -> QCoro::Task<HttpResponse> {
        const CreateSessionRequest create = parseCreateSessionRequest(body);
        const CreateSessionAnswer answer =
            co_await engine_.lifecycle().acceptIncomingSession(*peer, create, remoteAddress);
        co_return jsonResponse(201, createSessionAnswerJson(answer), true);
    };
    // The first code goes with 413 and the second with 400. Here both are the same, so a client
    // tells the two cases apart by the status.
    const BodyCodes codes{kInvalidSessionState, kInvalidSessionState};
    co_return co_await withJsonBody(request, createBodyLimit, codes, work);
}

QCoro::Task<HttpResponse> SessionRoutes::handleSessionCandidates(HttpRequest& request) {
    const QString sessionId = request.params.value(QStringLiteral("sessionId"));
    if (const auto refusal =
            sessionRefusal(candidates_, request, sessionId, sessionPeerProof(engine_.incoming())))
        co_return *refusal;
    // The proof was checked before the body was read, and the session may have changed in between.
    // The id captured here is the one the request was authorized for, and it goes to the engine
    // with the batch.
    const auto work = [this, sessionId](QJsonValue body) -> QCoro::Task<HttpResponse> {
        const QList<IceCandidateDto> batch = parseIceCandidateBatch(body);
        co_await engine_.candidates().addIncomingRemoteCandidates(sessionId, batch);
        co_return emptyReply();
    };
    // Too large and malformed differ here: a batch that cannot be parsed is reported as
    // "ice-failed" with 400.
    const BodyCodes codes{kInvalidSessionState, kIceFailed};
    co_return co_await withJsonBody(request, bodyLimit, codes, work);
}

QCoro::Task<HttpResponse> SessionRoutes::handleGetSession(HttpRequest& request) {
    const QString sessionId = request.params.value(QStringLiteral("sessionId"));
    if (const auto refusal = sessionRefusal(state_, request, sessionId, sessionPeerProof(engine_.incoming())))
        co_return *refusal;
    const auto work = [this, sessionId]() -> QCoro::Task<HttpResponse> {
        // Runs before the state is read, so that the document sent back already shows whatever
        // this step changed.
        engine_.lifecycle().recoverIncomingIfConnected();
        co_return jsonResponse(
            200, sessionStateDocumentJson(engine_.lifecycle().readIncomingState(sessionId)), true);
    };
    co_return co_await answeringApiErrors(work);
}

QCoro::Task<HttpResponse> SessionRoutes::handleSessionCommand(HttpRequest& request) {
    const QString sessionId = request.params.value(QStringLiteral("sessionId"));
    if (const auto refusal =
            sessionRefusal(commands_, request, sessionId, sessionPeerProof(engine_.incoming())))
        co_return *refusal;
    const auto work = [this](QJsonValue body) -> QCoro::Task<HttpResponse> {
        const SessionCommand command = parseSessionCommand(body);
        const CommandResponse response = co_await engine_.commands().enqueueIncomingCommand(command);
        // Status and body both come from the command's own response, so a command can be answered
        // with something other than 200 without throwing.
        co_return jsonResponse(response.status, response.body, true);
    };
    const BodyCodes codes{kInvalidCommand, kInvalidCommand};
    co_return co_await withJsonBody(request, bodyLimit, codes, work);
}

QCoro::Task<HttpResponse> SessionRoutes::handleEndSession(HttpRequest& request) {
    const QString sessionId = request.params.value(QStringLiteral("sessionId"));
    // A wrong proof and an absent session get the same 404, unlike the 401 of the other session
    // routes, so the reply does not tell the caller which it was. With no incoming session there
    // is no proof, so a DELETE for a session that is gone ends here as well.
    if (!authorizeSessionRequest(request, sessionId, sessionPeerProof(engine_.incoming())))
        co_return errorResponse(404, QStringLiteral("session-not-found"));
    const SessionEnd end{.reason = QStringLiteral("remote-request")};
    co_await engine_.lifecycle().endIncomingSession(end);
    co_return emptyReply();
}

std::optional<SessionPeerProof> SessionRoutes::controllerSideProof() const {
    // Both the side object and the outgoing session are needed. Without the side the proof is
    // empty, and sessionRefusal answers 401 before any body is read.
    if (!engine_.outgoingSide())
        return std::nullopt;
    return sessionPeerProof(engine_.outgoing());
}

QCoro::Task<HttpResponse> SessionRoutes::handleControllerState(HttpRequest& request) {
    const QString sessionId = request.params.value(QStringLiteral("sessionId"));
    if (const auto refusal = sessionRefusal(state_, request, sessionId, controllerSideProof()))
        co_return *refusal;
    const auto work = [this](QJsonValue body) -> QCoro::Task<HttpResponse> {
        // Parsed before the side is looked up, so a malformed document is refused even when the
        // side has gone. A valid one that arrives too late is dropped and still answered with 200.
        const SessionStateDocument document = parseSessionStateDocument(body);
        // Looked up again: the side may have gone while the body was read.
        if (OutgoingSessionSide* current = engine_.outgoingSide())
            current->applyRemoteSessionState(document);
        co_return emptyReply();
    };
    const BodyCodes codes{kInvalidSessionState, kInvalidSessionState};
    co_return co_await withJsonBody(request, bodyLimit, codes, work);
}

QCoro::Task<HttpResponse> SessionRoutes::handleControllerCandidates(HttpRequest& request) {
    const QString sessionId = request.params.value(QStringLiteral("sessionId"));
    if (const auto refusal = sessionRefusal(candidates_, request, sessionId, controllerSideProof()))
        co_return *refusal;
    const auto work = [this, sessionId](QJsonValue body) -> QCoro::Task<HttpResponse> {
        const QList<IceCandidateDto> batch = parseIceCandidateBatch(body);
        // Fetched after the body has arrived, because a pointer taken before that wait could
        // dangle. Unlike a late state document, late candidates are answered with 404.
        OutgoingSessionSide* side = engine_.outgoingSide();
        if (!side)
            throw ApiError(404, QStringLiteral("session-not-found"));
        co_await side->addOutgoingRemoteCandidates(sessionId, batch);
        co_return emptyReply();
    };
    const BodyCodes codes{kInvalidSessionState, kIceFailed};
    co_return co_await withJsonBody(request, bodyLimit, codes, work);
}
