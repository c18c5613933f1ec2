/*
 * Plays one controller's session against a host: it makes the offer, creates the session,
 * exchanges candidates, sends commands and keeps the newest state document it has seen. Outgoing
 * calls go through the host client, while pushes and candidates from the host come back as signals
 * of the shared server, filtered by session id. Candidates from both sides wait in queues until
 * `create` has applied the host's answer and are passed straight on after that. State from pushes,
 * replies and reads all goes through `follow`, whose revision is what the next command is based
 * on.
 */
#include "e2e/controller/ControllerSession.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/WireIds.h"
#include "e2e/controller/ControllerServer.h"
#include "e2e/controller/StateDocumentRules.h"
#include "net/client/PeerRequestError.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <utility>

namespace {

// Most candidates sent in one post; the local queue may hold twice as many, 128, before the answer
// arrives.
constexpr int batchLimit = 64;

// {candidate, sdpMid, sdpMLineIndex} in the wire's order.
void writeCandidate(JsonWriter& writer, const QJsonObject& record) {
    // The two optional fields are written only when the record has them, so a missing index stays
    // missing and does not turn into 0.
    writer.beginObject().field(u"candidate", record.value(u"candidate").toString());
    if (record.contains(u"sdpMid"))
        writer.field(u"sdpMid", record.value(u"sdpMid").toString());
    if (record.contains(u"sdpMLineIndex"))
        writer.field(u"sdpMLineIndex", record.value(u"sdpMLineIndex").toInt());
    writer.endObject();
}

// Without a quality the key is left out altogether, which is how `stopVideo` uses it.
QByteArray artifactPayload(const QString& artifactId, const std::optional<QString>& quality) {
    JsonWriter writer;
    writer.beginObject().field(u"artifactId", artifactId);
    if (quality)
        writer.field(u"quality", *quality);
    return writer.endObject().bytes();
}

} // namespace

QByteArray PreviewWish::toJson() const {
    JsonWriter writer;
    return writer.beginObject()
        .field(u"maxWidth", maxWidth)
        .field(u"maxHeight", maxHeight)
        .field(u"codec", codec)
        .field(u"frameRate", frameRate)
        .endObject()
        .bytes();
}

// The preview is already serialised JSON, so it is embedded with `raw`; passing it as a string
// field would quote it.
QByteArray CreateRequest::toJson() const {
    JsonWriter writer;
    writer.beginObject()
        .field(u"sessionId", sessionId)
        .field(u"sessionToken", sessionToken)
        .field(u"transferLeaseToken", transferLeaseToken)
        .field(u"controllerPort", controllerPort)
        .field(u"offerSdp", offerSdp)
        .key(u"preferredPreview")
        .raw(preview.toJson())
        .key(u"initialCandidateBatch")
        .beginArray();
    for (const QJsonObject& candidate : initialCandidates)
        writeCandidate(writer, candidate);
    return writer.endArray().endObject().bytes();
}

// An empty list still gives a complete object, {"candidates":[]}.
QByteArray candidateBatchJson(const QList<QJsonObject>& candidates) {
    JsonWriter writer;
    writer.beginObject().key(u"candidates").beginArray();
    for (const QJsonObject& candidate : candidates)
        writeCandidate(writer, candidate);
    return writer.endArray().endObject().bytes();
}

// `peer_` is built from the member `preview_`, since the parameter has been moved from by then, so
// `preview_` must be declared before `peer_`. Its first argument is true when either side exceeds
// 1280x720: a 1280x720 wish gives false, 1920x1080 gives true.
ControllerSession::ControllerSession(HostApiClient& host, ControllerServer& server, PreviewWish preview,
                                     QVideoSink* sink, QObject* parent)
    : QObject(parent)
    , host_(host)
    , server_(server)
    , preview_(std::move(preview))
    , peer_(preview_.maxWidth > 1280 || preview_.maxHeight > 720, sink)
    , id_(newOpaqueId())
    , token_(newSecretToken())
    , leaseToken_(newSecretToken()) {
    // Published before the create request: the host may push or post before it answers.
    server_.openSession(id_, token_, leaseToken_);
    // Before the answer a local candidate is queued, and dropped once 128 are waiting. Afterwards
    // it is posted at once as a batch of one, without waiting for the result here.
    connect(&peer_, &ReceivingPeer::localCandidate, this, [this](const QJsonObject& candidate) {
        if (vanished_)
            return;
        if (answered_)
            postCandidates({candidate});
        else if (pendingLocal_.size() < 2 * batchLimit)
            pendingLocal_.append(candidate);
    });
    // The server emits for the sessions of all controllers attached to it, so pushes for other ids
    // are passed over.
    connect(&server_, &ControllerServer::statePushed, this, [this](const PushedState& pushed) {
        if (pushed.sessionId == id_)
            follow(pushed.document, "push");
    });
    connect(&server_, &ControllerServer::candidatesPosted, this,
            [this](const QString& sessionId, const QList<QJsonObject>& candidates) {
                // After `vanish` the host's candidates are ignored, because the peer has been
                // closed.
                if (sessionId != id_ || vanished_)
                    return;
                for (const QJsonObject& candidate : candidates) {
                    if (answered_)
                        peer_.addRemoteCandidate(candidate);
                    else
                        pendingRemote_.append(candidate);
                }
            });
}

QString ControllerSession::path() const {
    return QStringLiteral("/korvel/zentar/webcam/sessions/") + id_;
}

QCoro::Task<HostReply> ControllerSession::create() {
    const QString offer = co_await peer_.makeOffer();
    // Waits up to 10 seconds for a first candidate, looking every 10 ms. If none comes, the
    // request goes out with an empty initial batch.
    QDeadlineTimer gathering(std::chrono::seconds(10));
    while (pendingLocal_.isEmpty() && !gathering.hasExpired())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // With three candidates gathered, the first travels in the create request and the other two
    // stay queued until the answer. `mid` on an empty list gives an empty list, so the timeout
    // needs no special case.
    const QList<QJsonObject> initial = pendingLocal_.mid(0, 1);
    pendingLocal_ = pendingLocal_.mid(1);
    initialCandidates_ = int(initial.size());

    const QByteArray request =
        CreateRequest{id_, token_, leaseToken_, int(server_.port()), offer, preview_, initial}.toJson();
    createSentAt_ = std::chrono::steady_clock::now();
    const HostReply reply =
        co_await host_.send("POST", QStringLiteral("/korvel/zentar/webcam/sessions"), request);
    // Any other status ends the attempt with `answered_` still false, so the queues are not
    // flushed.
    if (reply.status != 201)
        co_return reply;

    answer_ = reply.json;
    follow(answer_.value(u"state").toObject(), "create answer");
    co_await peer_.acceptAnswer(answer_.value(u"answerSdp").toString());
    // Set after the answer is applied, so remote candidates that arrive during that wait are
    // queued and handed over just below, not given to the peer too early.
    answered_ = true;
    for (const QJsonObject& candidate : std::exchange(pendingRemote_, {}))
        peer_.addRemoteCandidate(candidate);
    // The queue is emptied before the wait. Candidates found during the post take the direct path,
    // so none is sent twice.
    const QList<QJsonObject> local = std::exchange(pendingLocal_, QList<QJsonObject>());
    co_await postCandidates(local);
    co_return reply;
}

// Sends slices of at most 64: 130 candidates become posts of 64, 64 and 2, and an empty list sends
// nothing. The list is taken by value because the coroutine outlives the call that started it. A
// post that fails without a reply is recorded as status 0, and the next slice is still tried.
QCoro::Task<void> ControllerSession::postCandidates(QList<QJsonObject> candidates) {
    for (qsizetype from = 0; from < candidates.size(); from += batchLimit) {
        try {
            const HostReply reply =
                co_await host_.send("POST", path() + QStringLiteral("/candidates"),
                                    candidateBatchJson(candidates.mid(from, batchLimit)), token_);
            candidatePosts_.append(reply.status);
        } catch (const PeerRequestError&) {
            candidatePosts_.append(0);
        }
    }
}

QCoro::Task<HostReply> ControllerSession::command(QString name, QByteArray payload) {
    // Transfer progress changes the document between commands; a command refused as stale is asked
    // again against the revision its refusal carried, as a controller does.
    HostReply reply;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Built anew on each attempt, with a fresh command id and the revision known at that
        // moment.
        JsonWriter writer;
        writer.beginObject()
            .field(u"commandId", newOpaqueId())
            .field(u"expectedRevision", std::int64_t(revision()))
            .field(u"command", name)
            .key(u"payload")
            .raw(payload)
            .endObject();
        reply = co_await host_.send("POST", path() + QStringLiteral("/commands"), writer.bytes(), token_);
        // Followed before the retry decision, since this is what moves `revision()` on. If a
        // command sent at revision 7 is refused with a state at 9, the next attempt expects 9.
        if (reply.json.value(u"state").isObject())
            follow(reply.json.value(u"state").toObject(), "command reply");
        if (reply.status != 409 || reply.json.value(u"code") != QStringLiteral("stale-revision"))
            break;
    }
    // After five stale refusals in a row the caller receives the last one.
    co_return reply;
}

QCoro::Task<HostReply> ControllerSession::takePhoto(QString artifactId, QString quality) {
    return command(QStringLiteral("takePhoto"), artifactPayload(artifactId, quality));
}

QCoro::Task<HostReply> ControllerSession::startVideo(QString artifactId, QString quality) {
    return command(QStringLiteral("startVideo"), artifactPayload(artifactId, quality));
}

QCoro::Task<HostReply> ControllerSession::stopVideo(QString artifactId) {
    return command(QStringLiteral("stopVideo"), artifactPayload(artifactId, std::nullopt));
}

QCoro::Task<HostReply> ControllerSession::selectCamera(QString cameraId) {
    JsonWriter writer;
    return command(QStringLiteral("selectCamera"),
                   writer.beginObject().field(u"cameraId", cameraId).endObject().bytes());
}

QCoro::Task<HostReply> ControllerSession::setPreview(PreviewWish preview) {
    // Uses the same JSON shape as the preferred preview in the create request.
    return command(QStringLiteral("setPreview"), preview.toJson());
}

QCoro::Task<HostReply> ControllerSession::end() {
    // The payload is written raw, so a command without arguments still has to pass a complete
    // empty object.
    return command(QStringLiteral("end"), QByteArrayLiteral("{}"));
}

QCoro::Task<HostReply> ControllerSession::read() {
    const HostReply reply = co_await host_.send("GET", path(), QByteArray(), token_);
    // The body of a read is the state document itself, not an object with a "state" field as in
    // command replies.
    if (reply.status == 200)
        follow(reply.json, "read");
    co_return reply;
}

QCoro::Task<HostReply> ControllerSession::remove() {
    return host_.send("DELETE", path(), {}, token_);
}

// Sends nothing to the host. The flag is set before closing, so candidates signalled during or
// after the close are neither posted nor applied.
void ControllerSession::vanish() {
    vanished_ = true;
    peer_.close();
}

// Takes in a state document from any source. Problems are noted with the source in front, for
// example "push: ...", but do not stop the document from becoming the current state.
void ControllerSession::follow(const QJsonObject& document, const char* source) {
    const QString from = QLatin1String(source) + QStringLiteral(": ");
    for (const QString& problem : stateDocumentProblems(document))
        problems_ << from + problem;
    if (document.value(u"sessionId").toString() != id_)
        problems_ << from + QStringLiteral("a document of another session");
    // The first document is taken whatever its revision. With revision 5 and 1500 ms held, another
    // 5 with 2500 ms replaces it, while a 5 with 1500 ms or a late 4 is ignored, so replies and
    // pushes may arrive out of order.
    const qint64 incoming = document.value(u"revision").toInteger();
    // A newer revision wins; the same one again only refreshes the recording clock.
    if (state_.isEmpty() || incoming > revision() ||
        (incoming == revision() &&
         document.value(u"recordingElapsedMs") != state_.value(u"recordingElapsedMs")))
        state_ = document;
}
