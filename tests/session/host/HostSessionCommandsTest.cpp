/*
 * Sends commands from a test controller to a previewing host session and checks the replies, the
 * pushed state documents and the captures handed to the transfer side. Camera calls pass a gate,
 * so a test can stop a command halfway or fail it; clockMs moves the spacing rules by hand, and
 * transfers records reservations and hand-offs and decides whether it accepts them. A reply and
 * the pushes for the same change arrive separately, so tests wait for the push before they look at
 * the pushed history.
 */
#include "HostSessionFixture.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace std::chrono_literals;

constexpr auto kPhoto = GatedCaptureEngine::Call::photo;
constexpr auto kStartRecording = GatedCaptureEngine::Call::startRecording;
constexpr auto kStopRecording = GatedCaptureEngine::Call::stopRecording;

// The payload that takePhoto and startVideo share. The sender picks the artifact id, so a test can
// look the artifact up without reading it from a reply.
QJsonObject capture(const QString& artifactId, const char* quality = "standard") {
    return {{QStringLiteral("artifactId"), artifactId}, {QStringLiteral("quality"), QLatin1String(quality)}};
}

QJsonObject body(const PeerReply& reply) {
    return readJsonValue(reply.body).toObject();
}

// The document a command's reply carries (a success or a failure with state).
SessionStateDocument replyState(const PeerReply& reply) {
    return parseSessionStateDocument(body(reply).value(QStringLiteral("state")));
}

// Whether `seen` lists values of `order` in that order, none twice: the controller keeps only the
// latest document, so pushes that were overtaken may never be sent.
template <typename T> bool inOrder(const QList<T>& seen, const QList<T>& order) {
    // The position in order never moves back. With order {capturing, finalizing, failed}, seen
    // {capturing, failed} matches at 0, skips 1 and matches at 2, while {failed, capturing} runs
    // off the end and is refused. An empty list passes, so this check alone does not prove that
    // anything was pushed.
    qsizetype at = 0;
    for (const T& value : seen) {
        while (at < order.size() && order[at] != value)
            ++at;
        if (at == order.size())
            return false;
        // Steps past the match, so a value seen twice needs two places in order, as idle has in
        // the recording states.
        ++at;
    }
    return true;
}

// Lets a test go on while a request is under way. The task is moved into this coroutine, which
// keeps it alive; out is a reference and has to live until the reply lands.
QCoro::Task<void> into(QCoro::Task<PeerReply> request, std::optional<PeerReply>& out) {
    out = co_await std::move(request);
}

class HostSessionCommandsTest : public HostSessionFixture {
protected:
    void SetUp() override {
        HostSessionFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a
        // running session.
        ASSERT_TRUE(startPreviewingSession());
    }

    QString commandPath() const {
        return QStringLiteral("sessions/") + controller->sessionId + QStringLiteral("/commands");
    }

    // A command with a fresh id against the revision the host holds now.
    PeerReply run(const QString& name, const QJsonObject& payload = {}) {
        // Returns once the reply is there, so a command that a closed gate holds has to go through
        // runLater() instead, or the test could not open the gate.
        return controller->commandNow(TestController::command(newOpaqueId(), revision(), name, payload));
    }
    // Takes the finished bytes rather than a name, so that a test can send the same id and content
    // twice.
    void runLater(const QByteArray& command, std::optional<PeerReply>& out) {
        into(controller->request("POST", commandPath(), command), out);
    }

    // Null when the session is over or does not list the id. The pointer leads into the live
    // document, so look it up again after a change instead of keeping it.
    const ArtifactDescriptor* artifact(const QString& id) {
        return session() ? session()->state.artifact(id) : nullptr;
    }
    // The states an artifact went through in the pushed documents, each once in order.
    QList<WebcamArtifactStatus> pushedStatuses(const QString& id) {
        // Neighbouring repeats are folded: capturing, capturing, finalizing gives two entries. A
        // status that comes back after another one is listed again, so a step backwards stays
        // visible to inOrder().
        QList<WebcamArtifactStatus> statuses;
        for (const SessionStateDocument& pushed : controller->pushes) {
            if (const ArtifactDescriptor* listed = pushed.artifact(id))
                if (statuses.isEmpty() || statuses.last() != listed->status)
                    statuses.append(listed->status);
        }
        return statuses;
    }
};

TEST_F(HostSessionCommandsTest, APhotoIsListedCapturedAndKeptWhenTheTransferRefusesIt) {
    const QString id = newOpaqueId();
    const qint64 before = revision();
    // The transfer side is not set to accept here. The command still answers 200, because the
    // photo itself was taken; the refusal shows in the artifact's status.
    const PeerReply reply = run(QStringLiteral("takePhoto"), capture(id));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(body(reply).value(QStringLiteral("commandId")).toString().size(), 32);
    EXPECT_FALSE(body(reply).contains(QStringLiteral("cameras")));
    // Kept in a local because artifact() returns a pointer into the document, which would dangle
    // if taken from a temporary.
    const SessionStateDocument state = replyState(reply);
    EXPECT_EQ(state.revision, body(reply).value(QStringLiteral("revision")).toInteger());
    EXPECT_GT(state.revision, before);
    const ArtifactDescriptor* photo = state.artifact(id);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->kind, RecordKind::photo);
    EXPECT_EQ(photo->status, WebcamArtifactStatus::failed);
    EXPECT_EQ(photo->stableErrorCode, QStringLiteral("artifact-not-ready"));
    EXPECT_EQ(photo->transferPhase, WebcamTransferPhase::failed);
    EXPECT_FALSE(photo->retryAvailable);
    // The figures of the capture stay in the descriptor although its transfer failed.
    EXPECT_EQ(photo->width, 1280);
    EXPECT_EQ(photo->height, 720);
    EXPECT_GT(photo->sizeBytes.value_or(0), 0);
    EXPECT_TRUE(photo->capturedAt);

    // The reply may overtake the pushes. Once the document with the reply's revision is in, the
    // history up to this point is complete enough to judge.
    ASSERT_TRUE(waitUntil([&] { return controller->latest().revision == state.revision; }));
    const QList<WebcamArtifactStatus> statuses = pushedStatuses(id);
    EXPECT_TRUE(inOrder(statuses, {WebcamArtifactStatus::capturing, WebcamArtifactStatus::finalizing,
                                   WebcamArtifactStatus::awaitingTransfer, WebcamArtifactStatus::failed}));
    // The order check would also accept a history that stops early, so the final state is asked
    // for separately.
    EXPECT_EQ(statuses.last(), WebcamArtifactStatus::failed);
    // The capture stays on this computer, and its place in the lease is given back.
    ASSERT_EQ(transfers.handedOff.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(transfers.handedOff[0].capture.path));
    EXPECT_EQ(transfers.handedOff[0].pairId, hostPairId);
    EXPECT_EQ(transfers.handedOff[0].webcamName, QStringLiteral("Synthetic camera 1"));
    EXPECT_EQ(transfers.reservedCount(controller->sessionId), 0);
}

TEST_F(HostSessionCommandsTest, ARecordingRunsItsClockAndIsHandedOnWhenStopped) {
    // With the hand-off accepted, the artifact stays in awaitingTransfer instead of turning to
    // failed.
    transfers.accepting = true;
    const QString id = newOpaqueId();
    const PeerReply started = run(QStringLiteral("startVideo"), capture(id));
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    EXPECT_EQ(replyState(started).recordingState, WebcamRecordingState::recording);
    EXPECT_EQ(replyState(started).recordingArtifactId, id);
    ASSERT_TRUE(waitUntil([&] { return session()->state.recordingElapsedMs.value_or(0) >= 1000; }));
    // The host's clock has passed 1000 ms by now, so a document read afterwards must not show
    // less.
    const PeerReply read = controller->requestNow("GET", QStringLiteral("sessions/") + controller->sessionId);
    EXPECT_GE(parseSessionStateDocument(readJsonValue(read.body)).recordingElapsedMs.value_or(0), 1000);
    // A photo while recording is refused.
    EXPECT_EQ(run(QStringLiteral("takePhoto"), capture(newOpaqueId())).status, 409);
    EXPECT_EQ(run(QStringLiteral("startVideo"), capture(newOpaqueId())).status, 409);

    const PeerReply stopped = run(QStringLiteral("stopVideo"), {{QStringLiteral("artifactId"), id}});
    ASSERT_EQ(stopped.status, 200) << stopped.body.toStdString();
    const SessionStateDocument state = replyState(stopped);
    EXPECT_EQ(state.recordingState, WebcamRecordingState::idle);
    EXPECT_FALSE(state.recordingArtifactId);
    const ArtifactDescriptor* video = state.artifact(id);
    ASSERT_TRUE(video);
    // An accepted hand-off is queued and can be retried, where the refused photo of the test
    // before is failed and cannot.
    EXPECT_EQ(video->status, WebcamArtifactStatus::awaitingTransfer);
    EXPECT_EQ(video->transferPhase, WebcamTransferPhase::queued);
    EXPECT_TRUE(video->retryAvailable);
    EXPECT_TRUE(video->posterAvailable);
    // The file's own length: on a loaded machine the encoder may hold fewer frames than wall time.
    EXPECT_GT(video->durationMs.value_or(0), 0);
    EXPECT_EQ(video->stableErrorCode, std::nullopt);
    ASSERT_EQ(transfers.handedOff.size(), 1);
    EXPECT_EQ(transfers.handedOff[0].kind, RecordKind::video);
    EXPECT_TRUE(transfers.handedOff[0].capture.poster);

    ASSERT_TRUE(waitUntil([&] { return controller->latest().revision == state.revision; }));
    EXPECT_TRUE(
        inOrder(pushedStatuses(id), {WebcamArtifactStatus::recording, WebcamArtifactStatus::finalizing,
                                     WebcamArtifactStatus::awaitingTransfer}));
    EXPECT_EQ(controller->latest().artifact(id)->status, WebcamArtifactStatus::awaitingTransfer);
    // The recording states are folded in the same way as in pushedStatuses().
    QList<WebcamRecordingState> recording;
    for (const SessionStateDocument& pushed : controller->pushes)
        if (recording.isEmpty() || recording.last() != pushed.recordingState)
            recording.append(pushed.recordingState);
    // Idle stands at both ends, so a history of idle, recording, idle passes: it matches at 0, 2
    // and 5, and the states between were overtaken.
    EXPECT_TRUE(inOrder(recording, {WebcamRecordingState::idle, WebcamRecordingState::starting,
                                    WebcamRecordingState::recording, WebcamRecordingState::stopping,
                                    WebcamRecordingState::encoderFinalizing, WebcamRecordingState::idle}));
    // A stop of a recording that is not running.
    EXPECT_EQ(body(run(QStringLiteral("stopVideo"), {{QStringLiteral("artifactId"), id}}))
                  .value(QStringLiteral("code")),
              QStringLiteral("recording-not-active"));
}

TEST_F(HostSessionCommandsTest, TheHostsOwnControlsStopARecording) {
    // This stop is called on the engine directly and not through a command, so a refusal arrives
    // as an exception instead of a reply.
    try {
        awaitTask(engine().recording().stopIncomingRecording());
        FAIL() << "a stop without a recording passed";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 409);
        EXPECT_EQ(error.code(), QStringLiteral("recording-not-active"));
    }
    const QString id = newOpaqueId();
    ASSERT_EQ(run(QStringLiteral("startVideo"), capture(id)).status, 200);
    // Succeeds although the transfer side refuses the file: the recording goes back to idle, and
    // the refusal is left in the artifact.
    awaitTask(engine().recording().stopIncomingRecording());
    EXPECT_EQ(session()->state.recordingState, WebcamRecordingState::idle);
    EXPECT_EQ(artifact(id)->status, WebcamArtifactStatus::failed);
    EXPECT_EQ(artifact(id)->stableErrorCode, QStringLiteral("artifact-not-ready"));
}

TEST_F(HostSessionCommandsTest, TransferProgressIsMirroredIntoTheDocument) {
    transfers.accepting = true;
    const QString id = newOpaqueId();
    ASSERT_EQ(run(QStringLiteral("takePhoto"), capture(id)).status, 200);
    // The callback that came with the hand-off. Calling it here plays the part of a running
    // transfer.
    const ArtifactProgressCallback progress = transfers.progressOf.value(id);
    ASSERT_TRUE(progress);
    // The same transfer status maps to two phases: nothing sent yet is preparing, and at 0.4 it is
    // media.
    progress(ArtifactTransferStatus::transferring, 0.0, true, std::nullopt);
    EXPECT_EQ(artifact(id)->transferPhase, WebcamTransferPhase::preparing);
    progress(ArtifactTransferStatus::transferring, 0.4, true, std::nullopt);
    EXPECT_EQ(artifact(id)->transferPhase, WebcamTransferPhase::media);
    // 0.4 and 0.8 both mean the media phase, so the second report leaves the document as it is.
    const qint64 atMedia = revision();
    progress(ArtifactTransferStatus::transferring, 0.8, true, std::nullopt);
    EXPECT_EQ(revision(), atMedia) << "progress alone makes no revision";
    progress(ArtifactTransferStatus::failed, 0.8, true, QStringLiteral("transfer-expired"));
    EXPECT_EQ(artifact(id)->status, WebcamArtifactStatus::failed);
    EXPECT_EQ(artifact(id)->stableErrorCode, QStringLiteral("transfer-expired"));
    // A completion reported after a failure still counts, and it clears the error code that the
    // failure left.
    progress(ArtifactTransferStatus::complete, 1.0, false, std::nullopt);
    EXPECT_EQ(artifact(id)->status, WebcamArtifactStatus::complete);
    EXPECT_EQ(artifact(id)->stableErrorCode, std::nullopt);
}

TEST_F(HostSessionCommandsTest, SwitchingToTheOtherCameraKeepsThePreviewFlowing) {
    const QString second = session()->cameras[1].id;
    // The second camera has no profiles until it has been selected; afterwards it lists one.
    EXPECT_TRUE(session()->cameras[1].profiles.isEmpty());
    const PeerReply reply = run(QStringLiteral("selectCamera"), {{QStringLiteral("cameraId"), second}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // The reply to a camera switch carries the camera list, since the switch filled in the
    // profiles of the new camera.
    const QJsonArray cameras = body(reply).value(QStringLiteral("cameras")).toArray();
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_EQ(cameras[1].toObject().value(QStringLiteral("profiles")).toArray().size(), 1);
    const SessionStateDocument state = replyState(reply);
    EXPECT_EQ(state.selectedCameraId, second);
    EXPECT_EQ(state.selectedCameraName, QStringLiteral("Synthetic camera 2"));
    // The session's preview, applied to the 1920 × 1080 camera.
    EXPECT_EQ(state.previewWidth, 320);
    EXPECT_EQ(state.previewHeight, 180);
    EXPECT_EQ(session()->cameras[1].profiles.size(), 1);
    EXPECT_TRUE(controller->waitForFrames());
    // A second switch within 5 s is refused; a switch to the selected camera changes nothing.
    clockMs += 4999;
    EXPECT_EQ(
        run(QStringLiteral("selectCamera"), {{QStringLiteral("cameraId"), session()->cameras[0].id}}).status,
        429);
    const qint64 now = revision();
    EXPECT_EQ(run(QStringLiteral("selectCamera"), {{QStringLiteral("cameraId"), second}}).status, 200);
    EXPECT_EQ(revision(), now);
    // Now 5000 ms after the first switch. Neither the refused switch nor the one to the selected
    // camera started the spacing anew, or this one would be refused too.
    clockMs += 1;
    const PeerReply back =
        run(QStringLiteral("selectCamera"), {{QStringLiteral("cameraId"), session()->cameras[0].id}});
    EXPECT_EQ(back.status, 200) << back.body.toStdString();
    EXPECT_EQ(replyState(back).selectedCameraName, QStringLiteral("Synthetic camera 1"));
}

TEST_F(HostSessionCommandsTest, APreviewChangeIsConfirmedByTheEncoder) {
    const QJsonObject smaller{{QStringLiteral("maxWidth"), 640},
                              {QStringLiteral("maxHeight"), 360},
                              {QStringLiteral("codec"), QStringLiteral("h264")},
                              {QStringLiteral("frameRate"), QStringLiteral("fps15")}};
    // The document in the reply already shows the new size and rate, so no push has to be awaited
    // here.
    const PeerReply reply = run(QStringLiteral("setPreview"), smaller);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const SessionStateDocument state = replyState(reply);
    EXPECT_EQ(state.previewWidth, 640);
    EXPECT_EQ(state.previewHeight, 360);
    EXPECT_EQ(state.previewFps, 15);
    EXPECT_TRUE(controller->waitForFrames());

    // Differs from the accepted request in the codec alone, so the codec is what gets it refused.
    // The preview set before stays in place, as the width in the refusal shows.
    QJsonObject vp8 = smaller;
    vp8.insert(QStringLiteral("codec"), QStringLiteral("vp8"));
    const PeerReply refused = run(QStringLiteral("setPreview"), vp8);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(body(refused).value(QStringLiteral("code")), QStringLiteral("session-not-ready"));
    EXPECT_EQ(replyState(refused).previewWidth, 640);
}

TEST_F(HostSessionCommandsTest, TheEndCommandAnswersWindingDownAndTheEndFollows) {
    const qint64 before = revision();
    const PeerReply reply = run(QStringLiteral("end"));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // The reply goes out at the first step of the end, one revision on. The ended phase follows in
    // a push.
    EXPECT_EQ(replyState(reply).phase, WebcamSessionPhase::windingDown);
    EXPECT_EQ(replyState(reply).revision, before + 1);
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
    // The session object goes away after the end, so session() is null from here on.
    EXPECT_TRUE(waitUntil([&] { return !session(); }));
}

TEST_F(HostSessionCommandsTest, ARepeatedCommandGetsTheSameReplyAndRunsOnce) {
    // The bytes are built once and sent twice; run() would make a new id and so a new command.
    const QByteArray command = TestController::command(newOpaqueId(), revision(), QStringLiteral("takePhoto"),
                                                       capture(newOpaqueId()));
    const PeerReply first = controller->commandNow(command);
    ASSERT_EQ(first.status, 200);
    const PeerReply again = controller->commandNow(command);
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.body, first.body);
    // One camera call for two replies: the second came from the remembered reply.
    EXPECT_EQ(camera.calls(kPhoto), 1);

    // The same id with other content.
    QByteArray changed = command;
    // Changes the payload and leaves the id. If the text were not found, the command would count
    // as a repeat and the 409 below would not come.
    changed.replace("\"standard\"", "\"high\"");
    const PeerReply conflict = controller->commandNow(changed);
    EXPECT_EQ(conflict.status, 409);
    // This refusal has a message and no document, the other way round from a refusal of a stale
    // revision.
    EXPECT_EQ(conflict.body, R"({"message":"invalid-command","code":"invalid-command"})");
}

TEST_F(HostSessionCommandsTest, ACommandRepeatedWhileTheFirstRunsWaitsForItsReply) {
    camera.holdCalls(kPhoto);
    const QByteArray command = TestController::command(newOpaqueId(), revision(), QStringLiteral("takePhoto"),
                                                       capture(newOpaqueId()));
    std::optional<PeerReply> first, second;
    runLater(command, first);
    // Makes sure that the first command is inside the camera call before the repeat is sent.
    ASSERT_TRUE(waitUntil([&] { return camera.waiting(kPhoto) == 1; }));
    runLater(command, second);
    // The condition never holds, so this merely lets time pass in which a wrong early reply could
    // show itself.
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(second);
    camera.releaseCalls(kPhoto);
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(second->status, first->status);
    // Equal bodies mean that the repeat got the first run's document, not a newly built one.
    EXPECT_EQ(second->body, first->body);
    EXPECT_EQ(camera.calls(kPhoto), 1);
    EXPECT_EQ(session()->state.artifacts.size(), 1);
}

TEST_F(HostSessionCommandsTest, RefusalsWhileRunningCarryTheCurrentDocument) {
    const qint64 current = revision();
    // One revision behind is enough to be refused. The reply brings the current revision and
    // document, so the controller can catch up without another read.
    const PeerReply stale = controller->commandNow(TestController::command(
        newOpaqueId(), current - 1, QStringLiteral("takePhoto"), capture(newOpaqueId())));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(body(stale).value(QStringLiteral("code")), QStringLiteral("stale-revision"));
    EXPECT_EQ(body(stale).value(QStringLiteral("revision")).toInteger(), current);
    EXPECT_EQ(replyState(stale).revision, current);
    EXPECT_FALSE(body(stale).contains(QStringLiteral("message")));

    // The first camera offers only the standard photo quality.
    const PeerReply high = run(QStringLiteral("takePhoto"), capture(newOpaqueId(), "high"));
    EXPECT_EQ(high.status, 422);
    EXPECT_EQ(body(high).value(QStringLiteral("code")), QStringLiteral("unsupported-capture-quality"));
    // A capture refused for its quality is not listed at all, unlike one that fails in the camera,
    // which stays in the document as failed.
    EXPECT_TRUE(session()->state.artifacts.isEmpty());

    // Photos are at least a second apart.
    EXPECT_EQ(run(QStringLiteral("takePhoto"), capture(newOpaqueId())).status, 200);
    // 999 ms after the photo is refused and 1000 is allowed. The refused attempt does not restart
    // the spacing, or the next photo would be too soon as well.
    clockMs += 999;
    const PeerReply tooSoon = run(QStringLiteral("takePhoto"), capture(newOpaqueId()));
    EXPECT_EQ(tooSoon.status, 429);
    EXPECT_EQ(body(tooSoon).value(QStringLiteral("code")), QStringLiteral("rate-limited"));
    clockMs += 1;
    EXPECT_EQ(run(QStringLiteral("takePhoto"), capture(newOpaqueId())).status, 200);

    // A photo permission revoked meanwhile is seen before the command runs.
    FavoriteDevice peer = *favorites.findPairedById(pairIdAtHost);
    peer.allowTakePhotos = false;
    favorites.save(peer);
    // The saved permission reaches the session by itself some time later; a command sent before
    // that could still be allowed.
    ASSERT_TRUE(waitUntil([&] { return !session()->state.permissions.canTakePhotos; }));
    // Moves past the photo spacing, so that the answer can be the missing permission and not
    // rate-limited.
    clockMs += 1000;
    const PeerReply forbidden = run(QStringLiteral("takePhoto"), capture(newOpaqueId()));
    EXPECT_EQ(forbidden.status, 403);
    EXPECT_EQ(body(forbidden).value(QStringLiteral("code")), QStringLiteral("take-photos-not-allowed"));
}

TEST_F(HostSessionCommandsTest, TheCommandAfterTheLastRememberedIdIsRefused) {
    const QString firstId = newOpaqueId();
    QStringList ids{firstId};
    // The list already holds firstId, so it ends with exactly maxCommands ids.
    while (ids.size() < CommandReplyCache::maxCommands)
        ids.append(newOpaqueId());
    // Revision 0 is behind the session's own, so these commands are refused as stale and the end
    // they name does not happen. The session therefore lives through the whole loop, while their
    // ids are still remembered.
    const auto stale = [](const QString& id) {
        SessionCommand command;
        command.commandId = id;
        command.expectedRevision = 0;
        command.command = WebcamCommandName::end;
        return command;
    };
    for (const QString& id : ids)
        ASSERT_EQ(awaitTask(engine().commands().enqueueIncomingCommand(stale(id))).status, 409);
    // A stale command comes back as a reply with status 409, but an id beyond the limit is thrown
    // as an ApiError.
    try {
        awaitTask(engine().commands().enqueueIncomingCommand(stale(newOpaqueId())));
        FAIL() << "a 257th command id was taken";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 429);
        EXPECT_EQ(error.code(), QStringLiteral("rate-limited"));
    }
    // An id that is already known is still answered when the limit has been reached.
    EXPECT_EQ(awaitTask(engine().commands().enqueueIncomingCommand(stale(firstId))).status, 409);
}

TEST_F(HostSessionCommandsTest, AFailedPhotoGivesItsReservationBack) {
    // The gate throws the engine's captureFailed error, which the host turns into 422 and
    // capture-write-failed.
    camera.fail(kPhoto);
    const QString id = newOpaqueId();
    const PeerReply reply = run(QStringLiteral("takePhoto"), capture(id));
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(body(reply).value(QStringLiteral("code")), QStringLiteral("capture-write-failed"));
    const SessionStateDocument state = replyState(reply);
    const ArtifactDescriptor* failed = state.artifact(id);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, WebcamArtifactStatus::failed);
    EXPECT_EQ(failed->stableErrorCode, QStringLiteral("capture-write-failed"));
    EXPECT_EQ(failed->transferPhase, WebcamTransferPhase::failed);
    // The place reserved for the artifact must be freed on failure, or failed photos would add up
    // until new captures were refused.
    EXPECT_EQ(transfers.reservedCount(controller->sessionId), 0);
}

TEST_F(HostSessionCommandsTest, EndingWhileARecordingStartsFinishesThatRecordingFirst) {
    transfers.accepting = true;
    // Stops startVideo inside the camera call, so the end arrives when the recording has neither
    // begun nor failed.
    camera.holdCalls(kStartRecording);
    const QString id = newOpaqueId();
    std::optional<PeerReply> started, ended;
    runLater(TestController::command(newOpaqueId(), revision(), QStringLiteral("startVideo"), capture(id)),
             started);
    ASSERT_TRUE(waitUntil([&] { return camera.waiting(kStartRecording) == 1; }));
    // The reply to DELETE comes after the winding down, unlike the reply to the end command, so a
    // missing reply shows that the end is still waiting.
    into(controller->request("DELETE", QStringLiteral("sessions/") + controller->sessionId), ended);
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(ended) << "the end waits for the recording that is starting";
    camera.releaseCalls(kStartRecording);
    // The longer limit leaves room for a real recording to be finished and the camera to be
    // closed.
    ASSERT_TRUE(waitUntil([&] { return started && ended; }, 60000));
    EXPECT_EQ(ended->status, 200);

    // The recording was finished and handed on before the camera closed.
    ASSERT_EQ(transfers.handedOff.size(), 1);
    EXPECT_EQ(transfers.handedOff[0].kind, RecordKind::video);
    EXPECT_GT(QFileInfo(transfers.handedOff[0].capture.path).size(), 0);
    // No stopVideo was sent, so this one stop came from the end itself.
    EXPECT_EQ(camera.calls(kStopRecording), 1);
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
    const SessionStateDocument last = controller->latest();
    EXPECT_EQ(last.recordingState, WebcamRecordingState::idle);
    ASSERT_TRUE(last.artifact(id));
    EXPECT_EQ(last.artifact(id)->status, WebcamArtifactStatus::awaitingTransfer);
}

TEST_F(HostSessionCommandsTest, EndingWhileARecordingStopsWaitsForThatStop) {
    transfers.accepting = true;
    const QString id = newOpaqueId();
    ASSERT_EQ(run(QStringLiteral("startVideo"), capture(id)).status, 200);
    camera.holdCalls(kStopRecording);
    std::optional<PeerReply> stopped, ended;
    runLater(TestController::command(newOpaqueId(), revision(), QStringLiteral("stopVideo"),
                                     {{QStringLiteral("artifactId"), id}}),
             stopped);
    // The stop has to be in the camera before DELETE is sent; otherwise the end could be the one
    // to stop the recording.
    ASSERT_TRUE(waitUntil([&] { return camera.waiting(kStopRecording) == 1; }));
    into(controller->request("DELETE", QStringLiteral("sessions/") + controller->sessionId), ended);
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(ended) << "the end waits for the recording that is stopping";
    camera.releaseCalls(kStopRecording);
    ASSERT_TRUE(waitUntil([&] { return stopped && ended; }, 60000));
    EXPECT_EQ(stopped->status, 200);
    ASSERT_EQ(transfers.handedOff.size(), 1);
    EXPECT_EQ(transfers.handedOff[0].kind, RecordKind::video);
    // Still one stop: the end waited for the one under way and did not start its own.
    EXPECT_EQ(camera.calls(kStopRecording), 1);
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
    ASSERT_TRUE(controller->latest().artifact(id));
    EXPECT_EQ(controller->latest().artifact(id)->status, WebcamArtifactStatus::awaitingTransfer);
}

TEST_F(HostSessionCommandsTest, EndingWhileRecordingFinishesTheRecording) {
    transfers.accepting = true;
    const QString id = newOpaqueId();
    ASSERT_EQ(run(QStringLiteral("startVideo"), capture(id)).status, 200);
    // Nothing is held at the gate here, so the test can wait for the reply directly.
    const PeerReply ended =
        controller->requestNow("DELETE", QStringLiteral("sessions/") + controller->sessionId);
    EXPECT_EQ(ended.status, 200);
    ASSERT_EQ(transfers.handedOff.size(), 1);
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
    EXPECT_EQ(controller->latest().artifact(id)->status, WebcamArtifactStatus::awaitingTransfer);
    // The session is over but its recording still awaits transfer; the lease is kept, now with an
    // expiry.
    EXPECT_TRUE(transfers.leaseExpiry(controller->sessionId));
}

// Photos without the spacing between them, so that a test can take many.
class ManyCaptures : public HostSessionCommandsTest {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp(), which starts the session.
    ManyCaptures() { limits.photoSpacingMs = 0; }
};

TEST_F(ManyCaptures, RefusedHandOffsDoNotUseUpTheLease) {
    // Nine is one more than the eight places that the next test fills. If a refused hand-off kept
    // its place, the ninth photo would fail.
    for (int i = 0; i < 9; ++i) {
        const PeerReply reply = run(QStringLiteral("takePhoto"), capture(newOpaqueId()));
        ASSERT_EQ(reply.status, 200) << i << " " << reply.body.toStdString();
    }
    EXPECT_EQ(transfers.reservedCount(controller->sessionId), 0);
}

TEST_F(ManyCaptures, EightArtifactsInTransferHoldNewCapturesBack) {
    // No progress is ever reported for the accepted artifacts, so they stay in transfer and keep
    // their places.
    transfers.accepting = true;
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(run(QStringLiteral("takePhoto"), capture(newOpaqueId())).status, 200) << i;
    // Photos and recordings draw on the same eight places. The code is rate-limited as for photos
    // taken too soon, but the status is 409 instead of 429, so the two cases can be told apart.
    for (const char* name : {"takePhoto", "startVideo"}) {
        const PeerReply refused = run(QLatin1String(name), capture(newOpaqueId()));
        EXPECT_EQ(refused.status, 409) << name;
        EXPECT_EQ(body(refused).value(QStringLiteral("code")), QStringLiteral("rate-limited")) << name;
    }
    EXPECT_EQ(session()->state.artifacts.size(), 8);
}

TEST_F(ManyCaptures, AHundredListedArtifactsHoldNewCapturesBack) {
    // The hand-offs are refused here, so places in the lease come free again and the limit of
    // eight does not get in the way. The failed photos stay listed, and the length of that list is
    // what stops the next one, with 413.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(run(QStringLiteral("takePhoto"), capture(newOpaqueId())).status, 200) << i;
    const PeerReply refused = run(QStringLiteral("takePhoto"), capture(newOpaqueId()));
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(body(refused).value(QStringLiteral("code")), QStringLiteral("rate-limited"));
    EXPECT_EQ(session()->state.artifacts.size(), 100);
}

class LengthLimit : public HostSessionCommandsTest {
protected:
    // A short limit lets the test wait for it in real time, and a quick clock notices it soon.
    // Both are set before SetUp() starts the session.
    LengthLimit() {
        limits.maxRecordingMs = 1500;
        limits.recordingClock = 200ms;
    }
};

TEST_F(LengthLimit, ARecordingThatReachesItsLimitIsStopped) {
    transfers.accepting = true;
    const QString id = newOpaqueId();
    ASSERT_EQ(run(QStringLiteral("startVideo"), capture(id)).status, 200);
    // startVideo has already answered, so idle means that the recording is over and not that it
    // has yet to begin. No stop is sent; the limit has to end it.
    ASSERT_TRUE(
        waitUntil([&] { return session()->state.recordingState == WebcamRecordingState::idle; }, 30000));
    const ArtifactDescriptor* video = artifact(id);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->status, WebcamArtifactStatus::awaitingTransfer);
    // Here an error code does not mean a failed artifact: the recording was cut at the limit but
    // is kept and handed on, with the code as the reason for its length.
    EXPECT_EQ(video->stableErrorCode, QStringLiteral("recording-too-long"));
    EXPECT_GT(video->durationMs.value_or(0), 0);
}

} // namespace
