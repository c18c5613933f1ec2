/*
 * Stands in for the controller side of the session protocol: it builds the routes a host calls,
 * checks the caller's proof, and records what arrives so that tests can look at it later. Each
 * handler runs the proof check first, then reads and validates any body it needs, then stores the
 * result and emits a signal or notes a problem. The proof is compared with the identity and token
 * tables at the time of the call, so the expected host and a session must be registered before its
 * first request, not before listening starts.
 */
#include "e2e/controller/ControllerServer.h"

#include "e2e/controller/StateDocumentRules.h"
#include "net/guards/RequestGuards.h"
#include "net/http/JsonResponse.h"
#include "net/server/HttpsServer.h"

#include <QJsonDocument>

namespace {

// Shared prefix of the routes below. The name inside the angle brackets must stay equal to the key
// the handlers pass to `request.params.value`, or the session lookup finds nothing.
const QString sessionsPath = QStringLiteral("/korvel/zentar/webcam/controller-sessions/<sessionId>/");

// The request's JSON object body, or nothing when it is not one (or larger than the routes allow).
QCoro::Task<std::optional<QJsonObject>> jsonBodyOf(HttpRequest& request) {
    // The body is read here, after the caller's proof check, so a refused request gets its 401
    // whatever its body holds.
    const std::optional<QString> text = co_await readRequestBody(request, 65536);
    if (!text)
        co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // A JSON array parses without error but is still turned away, because the handlers look fields
    // up by key.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return std::nullopt;
    co_return document.object();
}

// A candidate record as the wire allows it: a host candidate line, an optional media id and index.
bool isHostCandidateRecord(const QJsonObject& record) {
    // An unknown key fails the record. The types of the two optional fields are not looked at,
    // just their names.
    for (const QString& key : record.keys())
        if (key != u"candidate" && key != u"sdpMid" && key != u"sdpMLineIndex")
            return false;
    const QString line = record.value(u"candidate").toString();
    // For "candidate:1 1 udp 1 h 9 typ host" the split gives 8 tokens with "typ" at index 6, so
    // token 7 must be "host". When "typ" is missing the index is -1, and when it comes last there
    // is no token after it; both fail.
    const QStringList tokens = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype typ = tokens.indexOf(QStringLiteral("typ"));
    return line.startsWith(u"candidate:") && typ >= 0 && typ + 1 < tokens.size() &&
           tokens.at(typ + 1) == u"host";
}

HttpResponse empty() {
    return jsonResponse(200, QJsonObject{}, true);
}

} // namespace

ControllerServer::ControllerServer(QSslCertificate certificate, QSslKey key, QObject* parent)
    : QObject(parent)
    , certificate_(std::move(certificate))
    , key_(std::move(key)) {}

// Defined here because the header only forward-declares HttpsServer, and destroying the unique_ptr
// needs the complete type.
ControllerServer::~ControllerServer() = default;

// The handlers read both members on each request, so a call made while the server is listening
// takes effect from the next request.
void ControllerServer::expectHost(QString pairIdAssignedToHost, QString hostFingerprint) {
    hostPairId_ = std::move(pairIdAssignedToHost);
    hostFingerprint_ = std::move(hostFingerprint);
}

// Two separate tables: the session token opens the state and candidates routes, the lease token
// opens the artifact routes. Opening a known id again replaces both tokens.
void ControllerServer::openSession(const QString& sessionId, const QString& token,
                                   const QString& leaseToken) {
    tokens_.insert(sessionId, token);
    leaseTokens_.insert(sessionId, leaseToken);
}

QList<PushedState> ControllerServer::pushesOf(const QString& sessionId) const {
    QList<PushedState> result;
    for (const PushedState& state : pushes_)
        if (state.sessionId == sessionId)
            result.append(state);
    return result;
}

// Builds the router, starts the server and returns the port it got. The handlers run after this
// method has returned, so they capture the local lambdas by value and reach the shared state
// through `this`.
quint16 ControllerServer::listen(const QHostAddress& address) {
    // What the host must prove on every call; the first failed check is noted.
    const auto proofRefusal = [this](const HttpRequest& request, const char* route,
                                     const QHash<QString, QString>& bearers) -> std::optional<QString> {
        // The checks form one else-if chain, so a refusal names a single reason. The session
        // lookup comes first because the bearer comparison needs that session's token, and the
        // certificate comes last, so a caller with several mistakes is reported for the earliest.
        // The certificate's fingerprint is compared as returned, against the expected one in lower
        // case.
        const QString sessionId = request.params.value(QStringLiteral("sessionId"));
        QString failure;
        if (!bearers.contains(sessionId))
            failure = QStringLiteral("unknown session");
        else if (request.header("authorization") != "Bearer " + bearers.value(sessionId).toUtf8())
            failure = QStringLiteral("wrong bearer token");
        else if (QString::fromUtf8(request.header("x-webcam-pair-id")) != hostPairId_)
            failure = QStringLiteral("wrong x-webcam-pair-id");
        else if (QString::fromUtf8(request.header("x-webcam-fingerprint")).toLower() !=
                 hostFingerprint_.toLower())
            failure = QStringLiteral("wrong x-webcam-fingerprint");
        else if (certificateFingerprint(request.peerCertificate) != hostFingerprint_.toLower())
            failure = QStringLiteral("TLS client certificate is not the host's");
        if (failure.isEmpty())
            return std::nullopt;
        return QLatin1String(route) + QStringLiteral(" refused: ") + failure;
    };
    // Session-token variant of the check, for the state and candidates routes; the artifact routes
    // call `proofRefusal` with the lease tokens instead.
    const auto refusal = [this, proofRefusal](const HttpRequest& request, const char* route) {
        return proofRefusal(request, route, tokens_);
    };

    auto router = std::make_shared<Router>();
    router->add("PUT", sessionsPath + QStringLiteral("state"),
                [this, refusal](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                    if (const auto refused = refusal(request, "PUT state")) {
                        problems_ << *refused;
                        co_return errorResponse(401, QStringLiteral("invalid-session-token"));
                    }
                    const std::optional<QJsonObject> document = co_await jsonBodyOf(request);
                    const QString sessionId = request.params.value(QStringLiteral("sessionId"));
                    if (!document) {
                        problems_ << QStringLiteral("PUT state: body is not a JSON object");
                        co_return errorResponse(400, QStringLiteral("invalid-session-state"));
                    }
                    const QStringList wrong = stateDocumentProblems(*document);
                    // The rules judge the document by itself, so its session id is compared with
                    // the one in the path here. A valid document of another session is answered
                    // 400 as well.
                    if (!wrong.isEmpty() || document->value(u"sessionId").toString() != sessionId) {
                        problems_ << QStringLiteral("PUT state: ") + wrong.join(QStringLiteral(", ")) +
                                         QStringLiteral(" in ") +
                                         QString::fromUtf8(
                                             QJsonDocument(*document).toJson(QJsonDocument::Compact));
                        co_return errorResponse(400, QStringLiteral("invalid-session-state"));
                    }
                    // Stored before the signal goes out, so a slot that reads `pushes()` already
                    // finds this state in the list.
                    const PushedState state{sessionId, document->value(u"revision").toInteger(), *document};
                    pushes_.append(state);
                    Q_EMIT statePushed(state);
                    co_return empty();
                });
    router->add(
        "POST", sessionsPath + QStringLiteral("candidates"),
        [this, refusal](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            if (const auto refused = refusal(request, "POST candidates")) {
                problems_ << *refused;
                co_return errorResponse(401, QStringLiteral("invalid-session-token"));
            }
            const std::optional<QJsonObject> batch = co_await jsonBodyOf(request);
            // The key list must equal exactly one entry, so an extra key beside "candidates" is
            // refused. An empty array passes and leads to an empty post.
            if (!batch || batch->keys() != QStringList{QStringLiteral("candidates")} ||
                !batch->value(u"candidates").isArray()) {
                problems_ << QStringLiteral("POST candidates: not a candidate batch");
                co_return errorResponse(400, QStringLiteral("ice-failed"));
            }
            const QString sessionId = request.params.value(QStringLiteral("sessionId"));
            QList<QJsonObject> candidates;
            // An element that is not an object turns into an empty one, which then fails the
            // record check. A failing record is noted in `problems_` but still joins the batch,
            // and the request is answered 200.
            for (const QJsonValue& candidate : batch->value(u"candidates").toArray()) {
                if (!isHostCandidateRecord(candidate.toObject()))
                    problems_ << QStringLiteral("POST candidates: not a host candidate record: ") +
                                     QString::fromUtf8(
                                         QJsonDocument(candidate.toObject()).toJson(QJsonDocument::Compact));
                candidates.append(candidate.toObject());
            }
            // `operator[]` creates the session's list on its first batch. As with pushes, the list
            // grows before the signal, which carries just this batch.
            candidates_[sessionId] += candidates;
            Q_EMIT candidatesPosted(sessionId, candidates);
            co_return empty();
        });
    // Makes a handler for one artifact route. `method` is kept as a bare pointer, so callers must
    // pass a string literal or something else that outlives the router.
    const auto refuseArtifact = [this, proofRefusal](const char* method, const QString& what) {
        return [this, proofRefusal, method, what](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            // For a prepare call on artifact "a1" the name becomes "POST a1/prepare", used both in
            // a refusal's text and in `artifactRequests_`.
            const QString name = QLatin1String(method) + QLatin1Char(' ') +
                                 request.params.value(QStringLiteral("artifactId")) + what;
            // The temporary UTF-8 buffer lives until the call has finished, which is enough
            // because the returned refusal is a QString with its own copy of the text.
            if (const auto refused = proofRefusal(request, name.toUtf8().constData(), leaseTokens_)) {
                problems_ << *refused;
                co_return errorResponse(401, QStringLiteral("invalid-session-token"));
            }
            // Reached with a valid proof, so refused callers appear in `problems_` and not in this
            // list.
            artifactRequests_ << name;
            co_return errorResponse(422, QStringLiteral("insufficient-storage"));
        };
    };
    const QString artifactPath = sessionsPath + QStringLiteral("artifacts/<artifactId>");
    router->add("POST", artifactPath + QStringLiteral("/prepare"),
                refuseArtifact("POST", QStringLiteral("/prepare")));
    router->add("POST", artifactPath + QStringLiteral("/poster"),
                refuseArtifact("POST", QStringLiteral("/poster")));
    router->add("POST", artifactPath + QStringLiteral("/media"),
                refuseArtifact("POST", QStringLiteral("/media")));
    router->add("GET", artifactPath, refuseArtifact("GET", QString()));
    server_ = std::make_unique<HttpsServer>(router, serverTlsConfiguration(certificate_, key_));
    // Port 0 lets the system pick a free port, so the real number must be read back from the
    // server afterwards.
    server_->listen(address, 0);
    port_ = server_->port();
    return port_;
}

void ControllerServer::close() {
    // Without a prior `listen` there is no server yet, and closing does nothing.
    if (server_)
        server_->close();
}
