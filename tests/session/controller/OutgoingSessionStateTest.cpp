/*
 * Runs the controller's half of a session against documents, interruptions and failures that the
 * tests make up themselves. Most tests put a synthetic session in the engine's single slot, feed
 * it a changed copy of its own state or a connection event, and then read the slot, the last ended
 * session, the transfer lease and the calls recorded by outgoingContext. State builds up within a
 * test: a document needs a higher revision than the last one applied, and loops over cases empty
 * the slot before the next session is placed. Sessions placed on a free port have no host
 * answering them, while those on the fixture server's port meet a real one.
 */
#include "OutgoingSessionFixture.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerUrls.h"
#include "session/model/SessionModelSamples.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace std::chrono_literals;

// The controller's side with a session that no real host backs: the tests drive its documents,
// interruptions and failures themselves.
class OutgoingSessionStateTest : public OutgoingSessionFixture {
protected:
    void SetUp() override {
        // The limits are shortened before the base SetUp runs, so whatever it builds starts with
        // them. HungPollTest changes a limit afterwards and therefore has to build its engine
        // again.
        controllerLimits.reconnect = 1500ms;
        controllerLimits.statePoll = 300ms;
        controllerLimits.stopRequest = 2s;
        OutgoingSessionFixture::SetUp();
    }

    // The session's document at `revision`, marked by its camera name.
    SessionStateDocument documentAt(qint64 revision, const QString& marker) const {
        // Starting from the state in the slot keeps the session ID and the other fields valid, so
        // only the revision and the marker differ. A session must be in the slot, because
        // outgoing() is dereferenced here.
        SessionStateDocument document = outgoing()->state;
        document.revision = revision;
        document.selectedCameraName = marker;
        return document;
    }

    static ArtifactDescriptor artifact(const QString& id, WebcamArtifactStatus status) {
        ArtifactDescriptor descriptor;
        descriptor.artifactId = id;
        descriptor.status = status;
        return descriptor;
    }
};

// The steps run in order and each is judged against what the earlier ones left. Revision 6 is
// applied; 5 is older and dropped; 6 with the same 1000 ms is a repeat and dropped; 6 with 1250 ms
// is applied because the recording clock moved; 7 is applied even though it carries no clock at
// all.
TEST_F(OutgoingSessionStateTest, OnlyNewerRevisionsOrANewRecordingClockAreApplied) {
    placeSyntheticSession(freePort());
    // The base document has a recording in progress, because the elapsed time is what lets an
    // equal revision through.
    SessionStateDocument recording = documentAt(5, QStringLiteral("first"));
    recording.recordingState = WebcamRecordingState::recording;
    recording.recordingArtifactId = samples::artifactId;
    recording.recordingElapsedMs = 1000;
    const struct {
        qint64 revision;
        std::optional<qint64> elapsed;
        const char* marker;
        const char* expected; // the camera name in force afterwards
    } steps[] = {
        {6, 1000, "six", "six"},
        {5, 1000, "older", "six"},
        {6, 1000, "same clock", "six"},
        {6, 1250, "new clock", "new clock"},
        {7, std::nullopt, "seven", "seven"},
    };
    for (const auto& step : steps) {
        // Each step starts again from the same recording, so nothing but the revision, the clock
        // and the name can decide whether it is applied.
        SessionStateDocument document = recording;
        document.revision = step.revision;
        document.recordingElapsedMs = step.elapsed;
        document.selectedCameraName = QString::fromLatin1(step.marker);
        side().applyRemoteSessionState(document);
        EXPECT_EQ(outgoing()->state.selectedCameraName, QString::fromLatin1(step.expected)) << step.marker;
    }
    EXPECT_EQ(outgoing()->lastRevision, 7);
    // A document of another session changes nothing.
    SessionStateDocument other = documentAt(9, QStringLiteral("other"));
    // Revision 9 would pass as newer than 7, which leaves the foreign session ID as the only
    // ground for ignoring the document.
    other.sessionId = newOpaqueId();
    side().applyRemoteSessionState(other);
    EXPECT_EQ(outgoing()->lastRevision, 7);
}

// Two documents reverse the fate of two artifacts. The first cancels one and leaves the other
// awaiting transfer; the second cancels the other and calls the first complete. A cancellation has
// to outlast any later status for the same artifact.
TEST_F(OutgoingSessionStateTest, ArtifactsTheHostCanceledAreNeverFollowedAgain) {
    placeSyntheticSession(freePort());
    const QString kept = samples::artifactId;
    const QString dropped = samples::otherArtifactId;
    SessionStateDocument first = documentAt(6, QStringLiteral("a"));
    first.artifacts = {artifact(kept, WebcamArtifactStatus::awaitingTransfer),
                       artifact(dropped, WebcamArtifactStatus::canceled)};
    side().applyRemoteSessionState(first);
    EXPECT_EQ(outgoing()->pendingArtifactIds, QList<QString>{kept});
    // The lookup also has an effect: it makes the artifact the viewed one. The second document
    // relies on this, since canceling that artifact must clear the view as well.
    side().commands().findControllerArtifact(kept);
    EXPECT_EQ(outgoing()->viewedArtifactId, kept);
    EXPECT_TRUE(waitUntil([this] { return outgoingContext.mirrored.size() == 2; }));

    SessionStateDocument second = documentAt(7, QStringLiteral("b"));
    // The canceled artifact now claims to be complete. If the engine looked at the latest status
    // alone, it would take the artifact up again and the pending list would not be empty.
    second.artifacts = {artifact(kept, WebcamArtifactStatus::canceled),
                        artifact(dropped, WebcamArtifactStatus::complete)};
    side().applyRemoteSessionState(second);
    EXPECT_TRUE(outgoing()->pendingArtifactIds.isEmpty());
    EXPECT_FALSE(outgoing()->viewedArtifactId);

    try {
        side().commands().findControllerArtifact(dropped);
        ADD_FAILURE() << "an artifact that is not followed was selected";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("artifact-not-found"));
    }
    // Without an ID the lookup must not throw, even though no artifact is followed any more; an
    // exception here would fail the test.
    side().commands().findControllerArtifact(std::nullopt);
    // Canceling an artifact that is not followed is no error. It resolves to notActive, and no
    // cancellation is passed on to the context.
    EXPECT_EQ(awaitTask(side().commands().cancelRemoteArtifactTransfer(dropped)),
              ArtifactTransferCancelResult::notActive);
    EXPECT_TRUE(outgoingContext.canceled.isEmpty());
    // The artifact was listed under camera "a" and then under "b". The later name counts and stays
    // available after the cancellation, while an ID that was in no document gives no name.
    EXPECT_EQ(side().remoteCameraNameForArtifact(kept), QStringLiteral("b"));
    EXPECT_EQ(side().remoteCameraNameForArtifact(newOpaqueId()), std::nullopt);
}

TEST_F(OutgoingSessionStateTest, AnInterruptionEndsTheSessionAtTheLimitUnlessTheConnectionReturns) {
    // This is a copy, but its runtime pointer leads to the runtime the engine works on. That is
    // how the trace and the closed flag can still be checked once the slot is empty.
    const OutgoingWebcamSession placed = placeSyntheticSession(freePort());
    side().markOutgoingInterrupted();
    EXPECT_EQ(outgoing()->phase, WebcamSessionPhase::reconnecting);
    EXPECT_FALSE(outgoing()->previewing);
    ASSERT_TRUE(outgoing()->reconnectSince);
    EXPECT_TRUE(placed.runtime->trace->interrupted());

    // A returning connection has to undo the whole interruption: the phase, the previewing flag
    // and the start time from which the limit counts.
    side().onControllerConnectionState(placed.sessionId, QStringLiteral("connected"));
    EXPECT_EQ(outgoing()->phase, WebcamSessionPhase::previewing);
    EXPECT_TRUE(outgoing()->previewing);
    EXPECT_FALSE(outgoing()->reconnectSince);
    // Past the first limit: the connection came back in between, so the session goes on.
    waitUntil([] { return false; }, 2000);
    // The predicate above is never true, so the wait lasts its full 2000 ms, longer than the 1500
    // ms reconnect limit. A limit still running from the first interruption would have emptied the
    // slot by now.
    ASSERT_TRUE(outgoing());

    // A second interruption arms a limit of its own.
    side().onControllerConnectionState(placed.sessionId, QStringLiteral("failed"));
    ASSERT_TRUE(waitUntil([this] { return !outgoing(); }, 10000));
    EXPECT_EQ(controllerEngine().state().lastEnded,
              EndedWebcamSession(QStringLiteral("reconnect-timeout"), placed.sessionId));
    EXPECT_TRUE(placed.runtime->closed);
    EXPECT_TRUE(placed.runtime->trace->finished());
    // The lease outlives the session. Ending the session gives the lease an expiry time instead of
    // removing it at once.
    EXPECT_TRUE(controllerSide->transfers.leaseOf(placed.sessionId)->expiresAt);
}

TEST_F(OutgoingSessionStateTest, AFailedHostEndsTheSessionAndAnEndedOneLeavesItToTheLiveScreen) {
    // The host's error code becomes the reason for the end, with "session-ended" standing in when
    // a failed host gives none. The case that is interrupted first must end with the host's code
    // and not with "reconnect-timeout".
    const struct {
        const char* name;
        WebcamSessionPhase phase;
        std::optional<QString> code;
        bool interruptedFirst;
        std::optional<QString> endReason; // none: the session stays in the slot
    } cases[] = {
        {"failed with a code", WebcamSessionPhase::failed, QStringLiteral("camera-unavailable"), false,
         QStringLiteral("camera-unavailable")},
        {"failed while reconnecting", WebcamSessionPhase::failed,
         QStringLiteral("preview-negotiation-failed"), true, QStringLiteral("preview-negotiation-failed")},
        {"failed without a code", WebcamSessionPhase::failed, std::nullopt, false,
         QStringLiteral("session-ended")},
        {"ended", WebcamSessionPhase::ended, std::nullopt, false, std::nullopt},
    };
    for (const auto& step : cases) {
        const OutgoingWebcamSession placed = placeSyntheticSession(freePort());
        if (step.interruptedFirst)
            side().markOutgoingInterrupted();
        // The document is built after the optional interruption, so it copies the reconnecting
        // state; the phase is then overwritten with the one under test.
        SessionStateDocument last = documentAt(6, QStringLiteral("last"));
        last.phase = step.phase;
        last.stableErrorCode = step.code;
        side().applyRemoteSessionState(last);
        if (!step.endReason) {
            ASSERT_TRUE(outgoing()) << step.name;
            EXPECT_EQ(outgoing()->phase, step.phase) << step.name;
            // The engine leaves an ended session in the slot, so the test has to end it itself.
            awaitTask(side().endOutgoingSession({.quickScan = false}));
            continue;
        }
        EXPECT_TRUE(waitUntil([this] { return !outgoing(); })) << step.name;
        EXPECT_EQ(controllerEngine().state().lastEnded, EndedWebcamSession(*step.endReason, placed.sessionId))
            << step.name;
        EXPECT_TRUE(placed.runtime->closed) << step.name;
        EXPECT_TRUE(placed.runtime->trace->finished()) << step.name;
    }
}

TEST_F(OutgoingSessionStateTest, AStopNeedsTheHostsWordUnlessItNoLongerKnowsTheSession) {
    // Unreachable: the session stays.
    const OutgoingWebcamSession unreachable = placeSyntheticSession(freePort());
    // False means that the stop was not confirmed. The session must stay in the slot, as its host
    // may still be running it.
    EXPECT_FALSE(awaitTask(side().stopOutgoingSession(unreachable.sessionId)));
    ASSERT_TRUE(outgoing());
    // Clears the slot by hand so that the next session can be placed.
    awaitTask(side().clearOutgoingSession(unreachable.sessionId, true));

    // The real host answers 404 for a session it does not hold: the session ends here too.
    const OutgoingWebcamSession unknown = placeSyntheticSession(server->port());
    EXPECT_TRUE(awaitTask(side().stopOutgoingSession(unknown.sessionId)));
    EXPECT_FALSE(outgoing());
    EXPECT_EQ(controllerEngine().state().lastEnded,
              EndedWebcamSession(QStringLiteral("session-ended"), unknown.sessionId));
    EXPECT_TRUE(controllerSide->transfers.leaseOf(unknown.sessionId)->expiresAt);
    // With nothing in the slot a stop has nothing to do.
    EXPECT_TRUE(awaitTask(side().stopOutgoingSession(unknown.sessionId)));
}

// The reconnect limit far away: the polls go on while the session is reconnecting.
class HungPollTest : public OutgoingSessionStateTest {
protected:
    void SetUp() override {
        OutgoingSessionStateTest::SetUp();
        // The engine from the base SetUp is destroyed before its successor is built on the same
        // engine state and context, so the two never work on them side by side.
        side_.reset();
        // At 120 s the limit is far beyond the 30 s the test may wait, so the session cannot end
        // for lack of a connection while polls are being counted.
        controllerLimits.reconnect = 120s;
        side_ = std::make_unique<OutgoingSessionEngine>(
            OutgoingSessionEngine::Dependencies{.engine = controllerSide->engine,
                                                .context = outgoingContext,
                                                .probeClient = controllerSide->clients.sessionClient,
                                                .limits = controllerLimits});
    }
};

TEST_F(HungPollTest, AHungPollDoesNotHoldBackTheNextOnes) {
    // A host that takes connections and never says a word.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    // One signal can stand for several waiting connections, hence the loop. The sockets are kept
    // but neither read nor answered, so a poll can end only by giving up.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.append(socket);
    });
    const LoggerLines failures("WebcamSession");
    // Polls are counted by their failure lines in the log. With a period of 300 ms, three of them
    // take about a second when none blocks the next; a single hung poll would keep the count below
    // 3.
    const auto pollsGivenUp = [&] {
        return failures.lines().filter(QStringLiteral("State poll of the host failed")).size();
    };
    const OutgoingWebcamSession placed = placeSyntheticSession(silent.serverPort());
    side().startOutgoingStatePoll(placed.sessionId);
    // Each poll ends within its period, so the next one runs.
    EXPECT_TRUE(waitUntil([&] { return pollsGivenUp() >= 3; }, 30000)) << pollsGivenUp();
    EXPECT_GE(held.size(), 1);
    ASSERT_TRUE(outgoing());
    // The failed polls have put the session into reconnecting, and polling went on in that phase.
    EXPECT_EQ(outgoing()->phase, WebcamSessionPhase::reconnecting);
}

// A capture first requests a record and a reservation and may then be refused. Whatever the cause,
// the record must be marked failed with the same code the caller gets, and the lease must hold as
// many reservations as before.
TEST_F(OutgoingSessionStateTest, ARefusedCaptureFailsItsRecordAndGivesItsReservationBack) {
    const struct {
        const char* name;
        int activeBefore; // artifacts already reserved in the lease
        int status;
        const char* code;
    } cases[] = {
        // The host cannot be reached: nothing will ever arrive for the reservation.
        {"unreachable host", 0, 409, "session-not-ready"},
        {"eight in progress", 8, 429, "rate-limited"},
    };
    for (const auto& test : cases) {
        const OutgoingWebcamSession placed = placeSyntheticSession(freePort());
        // Fills the lease directly, without captures, so that the photo would be the ninth
        // artifact in progress.
        for (int i = 0; i < test.activeBefore; ++i)
            controllerSide->transfers.reserveArtifactInLease(placed.sessionId, newOpaqueId());
        // The context is shared by the cases, so entries from the previous one would spoil the
        // counts below.
        outgoingContext.requested.clear();
        outgoingContext.failed.clear();
        try {
            awaitTask(side().commands().sendTakePhotoCommand(CaptureQuality::standard));
            ADD_FAILURE() << test.name << ": the photo was taken";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.status(), test.status) << test.name;
            EXPECT_EQ(error.code(), QString::fromLatin1(test.code)) << test.name;
        }
        // The record is requested even though the capture fails, and its generated ID is the key
        // for finding the failure.
        ASSERT_EQ(outgoingContext.requested.size(), 1) << test.name;
        const QString artifactId = outgoingContext.requested.first().first;
        EXPECT_EQ(outgoingContext.requested.first().second, QStringLiteral("Host/Camera")) << test.name;
        EXPECT_EQ(outgoingContext.failed.value(artifactId), QString::fromLatin1(test.code)) << test.name;
        // The count is compared with the starting value: 0 stays 0 for the unreachable host, and 8
        // stays 8 for the full lease.
        EXPECT_EQ(controllerSide->transfers.leaseOf(placed.sessionId)->reservedArtifactIds.size(),
                  test.activeBefore)
            << test.name;
        awaitTask(side().clearOutgoingSession(placed.sessionId, true));
    }
}

TEST_F(OutgoingSessionStateTest, CommandsWaitForAPreviewingHostAndARecording) {
    placeSyntheticSession(freePort());
    SessionStateDocument negotiating = documentAt(6, QStringLiteral("n"));
    negotiating.phase = WebcamSessionPhase::negotiating;
    side().applyRemoteSessionState(negotiating);
    // Turns the outcome of a command into one string: the code of an ApiError, the message of
    // another exception, or an empty string when the command succeeds. An unexpected success
    // therefore shows up as a mismatch.
    const auto codeOf = [](const std::function<QCoro::Task<CommandResult>()>& command) {
        try {
            awaitTask(command());
        } catch (const ApiError& error) {
            return error.code();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    EXPECT_EQ(codeOf([this] { return side().commands().sendTakePhotoCommand(CaptureQuality::high); }),
              QStringLiteral("session-not-ready"));
    // The phase is checked before a record is made, unlike in the refused captures above, which
    // leave a failed record behind.
    EXPECT_TRUE(outgoingContext.requested.isEmpty());

    SessionStateDocument previewing = documentAt(7, QStringLiteral("p"));
    previewing.phase = WebcamSessionPhase::previewing;
    side().applyRemoteSessionState(previewing);
    // The phase now allows commands, so the refusal comes from the missing recording.
    EXPECT_EQ(codeOf([this] { return side().commands().sendStopVideoCommand(); }),
              QStringLiteral("recording-not-active"));
    EXPECT_EQ(
        codeOf([this] { return side().commands().sendSelectCameraCommand(QStringLiteral("camera 2")); }),
        QStringLiteral("Invalid opaque ID"));

    // With the slot empty, the missing session is reported rather than a phase that is not ready.
    awaitTask(side().clearOutgoingSession(outgoing()->sessionId, true));
    EXPECT_EQ(codeOf([this] { return side().commands().sendSetPreviewCommand(false); }),
              QStringLiteral("session-not-found"));
}

TEST_F(OutgoingSessionStateTest, TheStateRouteTakesOnlyTheHostsProofOfThisSession) {
    const OutgoingWebcamSession placed = placeSyntheticSession(freePort());
    PeerCertificatePins pins;
    // The client presents the host's own certificate in each case, so the outcome depends only on
    // the headers and the body.
    PeerHttpClient hostClient({}, pins, hostIdentity->certificate, hostIdentity->key);
    const auto put = [&](const QString& pairId, const QString& fingerprint, const QByteArray& body) {
        QList<QPair<QByteArray, QByteArray>> headers =
            peerAuthHeaders(pairId, fingerprint, placed.sessionToken);
        headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        return awaitTask(hostClient.send("PUT",
                                         httpsUrl(QStringLiteral("127.0.0.1"), controllerServer->port(),
                                                  controllerSessionStatePath(placed.sessionId)),
                                         headers, body));
    };
    const QByteArray newer = sessionStateDocumentJson(documentAt(6, QStringLiteral("pushed")));
    // Revision 8 is newer than the pushed 6, so the number of artifacts is what gets this document
    // refused.
    QJsonObject crowded = readJsonObject(sessionStateDocumentJson(documentAt(8, QStringLiteral("crowded"))));
    QJsonArray artifacts;
    for (int i = 0; i < 101; ++i) {
        QJsonObject entry = samples::artifact();
        // Each entry gets an ID of its own; otherwise the document could be refused for duplicates
        // instead of its length.
        entry.insert("artifactId", newOpaqueId());
        artifacts.append(entry);
    }
    crowded.insert("artifacts", artifacts);

    // The order matters. The first two cases send the same valid body with a wrong pair ID or
    // fingerprint and must leave "Camera" in place; the third sends it with the right proof and
    // changes the name to "pushed", which the refused fourth must then leave alone.
    const struct {
        const char* name;
        QString pairId;
        QString fingerprint;
        QByteArray body;
        int status;
        QString cameraName; // in force afterwards
    } cases[] = {
        {"the host's id for us", pairIdAtHost, hostIdentity->fingerprint, newer, 401,
         QStringLiteral("Camera")},
        {"another fingerprint", hostPairId, controllerIdentity->fingerprint, newer, 401,
         QStringLiteral("Camera")},
        {"upper-case fingerprint", hostPairId, hostIdentity->fingerprint.toUpper(), newer, 200,
         QStringLiteral("pushed")},
        {"101 artifacts", hostPairId, hostIdentity->fingerprint, QJsonDocument(crowded).toJson(), 400,
         QStringLiteral("pushed")},
    };
    for (const auto& test : cases) {
        const PeerReply reply = put(test.pairId, test.fingerprint, test.body);
        EXPECT_EQ(reply.status, test.status) << test.name << reply.body.toStdString();
        EXPECT_EQ(outgoing()->state.selectedCameraName, test.cameraName) << test.name;
    }
}

} // namespace
