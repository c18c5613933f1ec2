/*
 * Plays the controller's side of a webcam session against a host under test, over loopback HTTPS.
 * createRequest() makes the offer and the request body, create() sends it and applies the host's
 * answer, and from then on both sides trade ICE candidates while the host pushes its state to
 * onState(). The flag answered_ ties these paths together: before it is set, candidates of either
 * side wait in a queue, afterwards they go straight through. A test must call setHostPort() before
 * the first request, since the port starts at 0. The public flags and counters let it provoke
 * failures and see what arrived.
 */
#include "TestController.h"

#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerUrls.h"
#include "net/guards/RequestGuards.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"
#include "session/model/CreateSession.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The identity is kept by reference, so it must outlive the controller. The client is built from
// pins_, which works because the header declares pins_ before client_.
TestController::TestController(const TestIdentity& identity, QString pairIdAtHost, QString hostPairId)
    : identity(identity)
    , pairIdAtHost(std::move(pairIdAtHost))
    , hostPairId(std::move(hostPairId))
    , sessionId(newOpaqueId())
    , sessionToken(newSecretToken())
    , leaseToken(newSecretToken())
    , client_({10s, 60s, 10s, 15s, true}, pins_, identity.certificate, identity.key) {
    auto router = std::make_shared<Router>();
    router->add("PUT", apiPath("webcam/controller-sessions/<sessionId>/state"),
                [this](HttpRequest& request) { return onState(request); });
    router->add("POST", apiPath("webcam/controller-sessions/<sessionId>/candidates"),
                [this](HttpRequest& request) { return onCandidates(request); });
    server_ =
        std::make_unique<HttpsServer>(router, serverTlsConfiguration(identity.certificate, identity.key));
    // Port 0 lets the system pick a free port, so several controllers can run side by side.
    // createRequest() tells the host this port, so the server has to listen by then.
    server_->listen(QHostAddress::LocalHost, 0);
    receiver.useLoopbackOnly();
    QObject::connect(&receiver, &PeerConnection::iceCandidate, [this](int mline, const QString& line) {
        const std::optional<IceCandidateDto> candidate = hostIceCandidate(line, std::nullopt, mline);
        if (!candidate)
            return;
        // Until the answer is applied, candidates are queued and create() sends them as one batch.
        // Afterwards each goes out alone; the returned task is dropped because a QCoro task starts
        // at once and runs on without an owner, and nobody here needs the reply.
        if (answered_)
            request("POST", QStringLiteral("sessions/") + sessionId + QStringLiteral("/candidates"),
                    iceCandidateBatchJson({*candidate}));
        else
            ownCandidates_.append(*candidate);
    });
}

TestController::~TestController() {
    // The held pushes are let go and the server's connections shut (a handler still reading its body
    // learns so). The handlers resume from the event loop, which runs here until every one has ended:
    // none is left suspended once the test is over.
    pushesReleased_.complete();
    receiver.close();
    server_->close();
    EXPECT_TRUE(handlersRunning_.waitUntilNoneRuns()) << "a handler of the controller never ended";
}

// Setting the local description starts the gathering of candidates, so some can turn up before the
// request is even sent. They are not part of this body; they wait in ownCandidates_.
QByteArray TestController::createRequest(const PreviewPreference& preview) {
    receiver.addReceiveTransceiver(preview.codec);
    const QString offer = awaitTask(receiver.createOffer());
    awaitTask(receiver.setLocalDescription(QStringLiteral("offer"), offer));
    CreateSessionRequest create;
    create.sessionId = sessionId;
    create.sessionToken = sessionToken;
    create.transferLeaseToken = leaseToken;
    create.controllerPort = port();
    create.offerSdp = offer;
    create.preferredPreview = preview;
    return createSessionRequestJson(create);
}

QCoro::Task<PeerReply> TestController::create(QByteArray body) {
    QList<QPair<QByteArray, QByteArray>> headers = peerAuthHeaders(pairIdAtHost, identity.fingerprint);
    headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    const PeerReply reply = co_await client_.send(
        "POST", httpsUrl(QStringLiteral("127.0.0.1"), hostPort_, apiPath("webcam/sessions")), headers, body);
    // With any status but 201, or with `stalls` set, answered_ stays false and both candidate
    // queues stay as they are.
    if (reply.status != 201 || stalls)
        co_return reply;
    const CreateSessionAnswer answer = parseCreateSessionAnswer(readJsonValue(reply.body));
    // WebRTC takes remote candidates only once the remote description is set, so the flag is
    // raised and the queue emptied after this await, not before.
    co_await receiver.setRemoteDescription(QStringLiteral("answer"), answer.answerSdp);
    answered_ = true;
    for (const IceCandidateDto& candidate : std::exchange(waitingHostCandidates_, {}))
        addHostCandidate(candidate);
    // The queue is taken out before the await below suspends. Candidates gathered meanwhile see
    // answered_ and are sent on their own, so none goes out twice.
    const QList<IceCandidateDto> own = std::exchange(ownCandidates_, {});
    if (!own.isEmpty())
        co_await request("POST", QStringLiteral("sessions/") + sessionId + QStringLiteral("/candidates"),
                         iceCandidateBatchJson(own));
    co_return reply;
}

PeerReply TestController::createNow(const PreviewPreference& preview) {
    return awaitTask(create(createRequest(preview)));
}

// Unlike create(), whose body carries the session token, this puts the token into the headers.
QCoro::Task<PeerReply> TestController::request(QByteArray method, QString path, QByteArray body) {
    QList<QPair<QByteArray, QByteArray>> headers =
        peerAuthHeaders(pairIdAtHost, identity.fingerprint, sessionToken);
    if (!body.isEmpty())
        headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    co_return co_await client_.send(
        method, httpsUrl(QStringLiteral("127.0.0.1"), hostPort_, apiPath("webcam/") + path), headers, body);
}

PeerReply TestController::requestNow(const QByteArray& method, const QString& path, const QByteArray& body) {
    return awaitTask(request(method, path, body));
}

QByteArray TestController::command(const QString& commandId, qint64 revision, const QString& name,
                                   const QJsonObject& payload) {
    return QJsonDocument(QJsonObject{{QStringLiteral("commandId"), commandId},
                                     {QStringLiteral("expectedRevision"), revision},
                                     {QStringLiteral("command"), name},
                                     {QStringLiteral("payload"), payload}})
        .toJson(QJsonDocument::Compact);
}

PeerReply TestController::commandNow(const QByteArray& body) {
    return requestNow("POST", QStringLiteral("sessions/") + sessionId + QStringLiteral("/commands"), body);
}

// Searches every push so far, not just the latest: a phase that came and went before the call
// counts at once.
bool TestController::waitForPhase(WebcamSessionPhase phase, int limitMs) {
    return waitUntil(
        [&] {
            return std::any_of(pushes.cbegin(), pushes.cend(),
                               [&](const SessionStateDocument& pushed) { return pushed.phase == phase; });
        },
        limitMs);
}

bool TestController::waitForFrames(int limitMs) {
    // Counts from the moment of the call, so frames decoded earlier prove nothing: with 40 decoded
    // before, it succeeds at 46.
    const qint64 before = receiver.framesDecoded();
    return waitUntil([&] { return receiver.framesDecoded() > before + 5; }, limitMs);
}

// The pair id and the token must match exactly; the fingerprint header only has to be there.
bool TestController::carriesProof(const HttpRequest& request) const {
    return request.header("x-webcam-pair-id") == hostPairId.toUtf8() &&
           bearerTokenOf(request) == sessionToken && !request.header("x-webcam-fingerprint").isEmpty();
}

QCoro::Task<HttpResponse> TestController::onState(HttpRequest& request) {
    // Counts this handler as running until the coroutine ends; the destructor waits for that count
    // to reach zero.
    const RunningHandlers::Scope running = handlersRunning_.enter();
    const std::optional<QString> body = co_await readRequestBody(request);
    // A push without proof is only counted and then handled like the others, whereas
    // onCandidates() answers 401.
    if (!carriesProof(request))
        ++pushesWithoutProof;
    if (failPushes)
        co_return errorResponse(500, QStringLiteral("session-not-ready"));
    // Reached only when failPushes is off, which therefore wins if both are set. A held push goes
    // into heldPushes and never into `pushes`, so waitForPhase() does not see it.
    if (holdPushes) {
        heldPushes.append(
            parseSessionStateDocument(readJsonValue(body.value_or(QString()).toUtf8())).revision);
        const Completion released = pushesReleased_;
        co_await released.wait();
        co_return errorResponse(503, QStringLiteral("session-not-ready"));
    }
    pushes.append(parseSessionStateDocument(readJsonValue(body.value_or(QString()).toUtf8())));
    co_return jsonResponse(200, QByteArrayLiteral("{}"), true);
}

QCoro::Task<HttpResponse> TestController::onCandidates(HttpRequest& request) {
    const RunningHandlers::Scope running = handlersRunning_.enter();
    const std::optional<QString> body = co_await readRequestBody(request);
    ++candidatePosts;
    // Comes before the proof check, so a forced failure hits posts with and without proof. With
    // the counter at 2, two posts get 503 and the third is handled normally; candidatePosts then
    // stands at 3.
    if (failCandidatePosts > 0) {
        --failCandidatePosts;
        refusedCandidates.append(parseIceCandidateBatch(readJsonValue(body.value_or(QString()).toUtf8())));
        co_return errorResponse(503, QStringLiteral("session-not-ready"));
    }
    if (!carriesProof(request))
        co_return errorResponse(401, QStringLiteral("invalid-session-token"));
    for (const IceCandidateDto& candidate :
         parseIceCandidateBatch(readJsonValue(body.value_or(QString()).toUtf8()))) {
        hostCandidates.append(candidate);
        if (answered_)
            addHostCandidate(candidate);
        else
            waitingHostCandidates_.append(candidate);
    }
    co_return jsonResponse(200, QByteArrayLiteral("{}"), true);
}

void TestController::addHostCandidate(const IceCandidateDto& candidate) {
    // A candidate without a media line index is taken to belong to the first line.
    receiver.addIceCandidate(candidate.sdpMLineIndex.value_or(0), candidate.candidate);
}
