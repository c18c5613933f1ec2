/*
 * Runs whole webcam sessions over HTTPS between the fixture's host and controller and checks how
 * they open, recover and end. A typical test opens a session, causes an event such as a request, a
 * permission change, a reported connection state or a passing time limit, and then compares the
 * host's session() with the documents the controller collected and the calls, leases and log lines
 * the fixture recorded. Pushes arrive on their own time, so checks on the controller usually wait
 * first. Other time limits need a fixture class of their own, since the engine gets them in SetUp.
 */
#include "HostSessionFixture.h"
#include "core/wire/StrictJson.h"
#include "session/media/MediaDevices.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

namespace {

using namespace std::chrono_literals;

class HostSessionLifecycleTest : public HostSessionFixture {};

// The phases the controller saw, each once in the order they came.
QList<WebcamSessionPhase> pushedPhases(const TestController& controller) {
    // Only neighbouring repeats are folded. Previewing, previewing, reconnecting, previewing gives
    // three entries, so a phase that comes back is still seen.
    QList<WebcamSessionPhase> phases;
    for (const SessionStateDocument& pushed : controller.pushes)
        if (phases.isEmpty() || phases.last() != pushed.phase)
            phases.append(pushed.phase);
    return phases;
}

TEST_F(HostSessionLifecycleTest, ASessionPreviewsPushesRisingRevisionsAndEndsOnDelete) {
    ASSERT_TRUE(startPreviewingSession());
    const IncomingWebcamSession* open = session();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->controller.ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(open->controller.fingerprint, controllerIdentity->fingerprint);
    EXPECT_EQ(open->cameras.size(), 2);
    EXPECT_EQ(open->state.selectedCameraName, QStringLiteral("Synthetic camera 1"));
    // 320 × 180 keeps the 16:9 shape that both synthetic cameras have.
    EXPECT_EQ(open->state.previewWidth, 320);
    EXPECT_EQ(open->state.previewHeight, 180);
    EXPECT_EQ(open->state.previewFps, 15);
    EXPECT_EQ(engine().busyFingerprints(), QSet<QString>{controllerIdentity->fingerprint});
    EXPECT_TRUE(context->keepAwake.contains(QStringLiteral("webcam-live")));
    EXPECT_TRUE(transfers.hasLease(controller->sessionId));
    EXPECT_TRUE(controller->waitForFrames());

    const PeerReply ended =
        controller->requestNow("DELETE", QStringLiteral("sessions/") + controller->sessionId);
    EXPECT_EQ(ended.status, 200);
    EXPECT_EQ(ended.body, "{}");
    // Read without a wait: the session must already be gone when the DELETE answer arrives. The
    // final push may still be on its way, so the controller's view is waited for below.
    EXPECT_FALSE(session());
    EXPECT_TRUE(engine().busyFingerprints().isEmpty());
    EXPECT_FALSE(context->keepAwake.contains(QStringLiteral("webcam-live")));
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
    EXPECT_EQ(controller->latest().stableErrorCode, std::nullopt);
    // A normal end gives the transfer lease an expiry, whereas the unpairing test further down
    // expects no lease at all.
    EXPECT_TRUE(transfers.leaseExpiry(controller->sessionId));
    EXPECT_EQ(context->quickScans, QList<bool>{true});
    EXPECT_EQ(controller->pushesWithoutProof, 0);

    // Every push carries a newer revision than the one before it; the first document travelled in the
    // create answer.
    qint64 last = 1;
    // Starting from 1 means the first push must carry at least 2. Gaps are allowed, so 2, 4, 5
    // passes, while 2, 2 fails.
    for (const SessionStateDocument& pushed : controller->pushes) {
        EXPECT_GT(pushed.revision, last);
        last = pushed.revision;
    }
    // Negotiating is missing from the list because no push carries it; the first one already says
    // previewing.
    EXPECT_EQ(pushedPhases(*controller),
              (QList<WebcamSessionPhase>{WebcamSessionPhase::previewing, WebcamSessionPhase::windingDown,
                                         WebcamSessionPhase::ended}));
    EXPECT_TRUE(logLines().contains(QStringLiteral("[Preview] Stopped sharing with Controller")));
}

TEST_F(HostSessionLifecycleTest, TwoCreationsAtOnceOpenOneCamera) {
    // The second controller shares the identity and pair ids of the first, so the host sees two
    // requests from one and the same peer.
    TestController second(*controllerIdentity, pairIdAtHost, hostPairId);
    second.setHostPort(server->port());
    const QByteArray firstBody = controller->createRequest();
    const QByteArray secondBody = second.createRequest();
    std::optional<PeerReply> firstReply, secondReply;
    // The body is taken by value so that the coroutine frame keeps it across the await. The
    // controller and the reply slot are references and must outlive the request, which the wait
    // below sees to.
    const auto send = [](TestController& who, QByteArray body,
                         std::optional<PeerReply>& out) -> QCoro::Task<void> {
        out = co_await who.create(body);
    };
    // Neither task is awaited, so both requests are under way before the first answer can be
    // handled.
    send(*controller, firstBody, firstReply);
    send(second, secondBody, secondReply);
    ASSERT_TRUE(waitUntil([&] { return firstReply && secondReply; }, 60000));

    QList<int> statuses{firstReply->status, secondReply->status};
    // Either request may win. Sorting turns 409, 201 into 201, 409, so the check does not depend
    // on the order.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{201, 409}));
    const PeerReply& refused = firstReply->status == 409 ? *firstReply : *secondReply;
    EXPECT_EQ(refused.body, R"({"message":"webcam-busy","code":"webcam-busy"})");
    // A single attach shows that the losing request was turned away before it reached the camera.
    EXPECT_EQ(camera.calls(GatedCaptureEngine::Call::attach), 1);
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->sessionId, firstReply->status == 201 ? controller->sessionId : second.sessionId);
}

TEST_F(HostSessionLifecycleTest, ACreateWhileAnotherSlotIsTakenTouchesNoCamera) {
    // Fills the slot for a local session by hand with nothing but an id, which is enough to make
    // the host busy.
    engine().changeState({.local = LocalWebcamSession{QStringLiteral("local")}});
    const PeerReply reply = controller->createNow();
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, R"({"message":"webcam-busy","code":"webcam-busy"})");
    EXPECT_EQ(camera.calls(GatedCaptureEngine::Call::attach), 0);
    // The slot was filled by hand, so it is emptied by hand before the fixture takes the engine
    // apart.
    engine().changeState({.clearLocal = true});
}

TEST_F(HostSessionLifecycleTest, AFailedAcceptanceLeavesNothingBehind) {
    // The offer carries H.264 while the preference asks for VP8: the codec check refuses it once the
    // camera is open and the slot filled.
    QByteArray body = controller->createRequest();
    // This relies on the exact spelling of the serialized JSON. If the text were not found, the
    // body would stay valid and the 422 below would not come.
    body.replace(R"("codec":"h264")", R"("codec":"vp8")");
    LoggerLines warnings("WebcamSession", QtWarningMsg);
    const PeerReply reply = awaitTask(controller->create(body));
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(reply.body, R"({"message":"preview-codec-mismatch","code":"preview-codec-mismatch"})");
    // Both sentences belong to one log entry with a line break in it, so they are matched as a
    // single string.
    EXPECT_TRUE(warnings.lines().contains(
        QStringLiteral("Webcam session could not start (preview-codec-mismatch)\nWebcam protocol failure "
                       "(preview-codec-mismatch)")))
        << warnings.lines().join(u'|').toStdString();
    EXPECT_FALSE(session());
    EXPECT_FALSE(engine().busy());
    EXPECT_FALSE(transfers.hasLease(controller->sessionId));
    // One attach and one release together show that the camera was really opened and then given
    // back.
    EXPECT_EQ(camera.calls(GatedCaptureEngine::Call::attach), 1);
    EXPECT_EQ(camera.calls(GatedCaptureEngine::Call::release), 1);
    EXPECT_FALSE(context->keepAwake.contains(QStringLiteral("webcam-live")));
    EXPECT_TRUE(controller->pushes.isEmpty());
}

TEST_F(HostSessionLifecycleTest, APeerThatMayNotViewIsRefused) {
    // Works on a copy of the stored record; the change counts only once it is saved.
    FavoriteDevice peer = *favorites.findPairedById(pairIdAtHost);
    peer.allowViewWebcam = false;
    favorites.save(peer);
    const PeerReply reply = controller->createNow();
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body, R"({"message":"view-webcam-not-allowed","code":"view-webcam-not-allowed"})");
    // The permission is checked before the camera is opened, so a refused peer cannot switch it
    // on.
    EXPECT_EQ(camera.calls(GatedCaptureEngine::Call::attach), 0);
}

TEST_F(HostSessionLifecycleTest, PermissionChangesArePushedAndWithdrawnViewingEndsTheSession) {
    ASSERT_TRUE(startPreviewingSession());
    FavoriteDevice peer = *favorites.findPairedById(pairIdAtHost);
    peer.allowTakePhotos = false;
    favorites.save(peer);
    ASSERT_TRUE(waitUntil([&] { return !controller->latest().permissions.canTakePhotos; }));
    // Losing the right to take photos only changes the permissions; the session itself goes on.
    EXPECT_TRUE(session());

    peer.allowViewWebcam = false;
    favorites.save(peer);
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
    EXPECT_TRUE(waitUntil([&] { return !session(); }));
    // Withdrawn viewing counts as a regular end, so the final document carries no error code.
    EXPECT_EQ(controller->latest().stableErrorCode, std::nullopt);
    // The revoked permission reached the controller before the session wound down.
    const auto revoked =
        std::find_if(controller->pushes.cbegin(), controller->pushes.cend(),
                     [](const SessionStateDocument& pushed) { return !pushed.permissions.canView; });
    // Stops the test when no such push exists, because the end iterator must not be dereferenced
    // on the next line.
    ASSERT_NE(revoked, controller->pushes.cend());
    EXPECT_NE(revoked->phase, WebcamSessionPhase::ended);
}

TEST_F(HostSessionLifecycleTest, AnUnpluggedCameraEndsTheSession) {
    ASSERT_TRUE(startPreviewingSession());
    // Dropping the count to zero in the middle of a session plays the part of pulling the plug.
    MediaDevices::setSyntheticCameraCount(0);
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::failed));
    EXPECT_EQ(controller->latest().stableErrorCode, QStringLiteral("camera-disconnected"));
    EXPECT_TRUE(waitUntil([&] { return !session(); }));
}

TEST_F(HostSessionLifecycleTest, ShutdownAndSleepEndTheSessionAsTheyShould) {
    // Full shutdown: nothing more is said to the controller and nothing is scanned.
    ASSERT_TRUE(startPreviewingSession());
    // Marks where the pushes of the shutdown begin. The loop below looks only at later ones and
    // tolerates a late push as long as its phase is not ended.
    const int pushesBefore = int(controller->pushes.size());
    awaitTask(engine().endSessions(true));
    EXPECT_FALSE(session());
    // An absence can only be checked after some time, so a wrong push gets 300 ms to arrive.
    waitUntil([] { return false; }, 300);
    for (qsizetype i = pushesBefore; i < controller->pushes.size(); ++i)
        EXPECT_NE(controller->pushes[i].phase, WebcamSessionPhase::ended);
    EXPECT_TRUE(context->quickScans.isEmpty());

    // Sleep: the controller gets the final document, failed with "camera-unavailable".
    controller = std::make_unique<TestController>(*controllerIdentity, pairIdAtHost, hostPairId);
    // A fresh controller knows no port yet. Its list of pushes is empty too, so nothing left from
    // the first session can satisfy the wait for the failed phase.
    controller->setHostPort(server->port());
    ASSERT_TRUE(startPreviewingSession());
    awaitTask(engine().endIncomingSessionStep(false));
    EXPECT_FALSE(session());
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::failed));
    EXPECT_EQ(controller->latest().stableErrorCode, QStringLiteral("camera-unavailable"));
    // The shutdown above added no entry, so this single one comes from the sleep step.
    EXPECT_EQ(context->quickScans, QList<bool>{true});
}

TEST_F(HostSessionLifecycleTest, DisposingTheEngineReleasesAnOpenSession) {
    ASSERT_TRUE(startPreviewingSession());
    const int pushes = int(controller->pushes.size());
    // Drops the engine without ending the session first. TearDown copes with that, since session()
    // then gives null.
    engine_.reset();
    // The release may come after the destructor has returned, so it is waited for. The camera
    // belongs to the fixture and can still be asked.
    EXPECT_TRUE(waitUntil([&] { return camera.calls(GatedCaptureEngine::Call::release) == 1; }));
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("[Preview] Stopped sharing with Controller — application closing")));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(controller->pushes.size(), pushes) << "the controller is told nothing";
}

TEST_F(HostSessionLifecycleTest, UnpairingEndsTheSessionSilentlyAndExpiresItsLeases) {
    ASSERT_TRUE(startPreviewingSession());
    const QString sessionId = controller->sessionId;
    const FavoriteDevice peer = *favorites.findPairedById(pairIdAtHost);
    awaitTask(engine().cleanupUnpairedDevice(peer));
    EXPECT_FALSE(session());
    EXPECT_FALSE(transfers.hasLease(sessionId));
    waitUntil([] { return false; }, 300);
    // A wait of 0 ms only looks at what has already arrived; the pause above gave an unwanted push
    // its time.
    EXPECT_FALSE(controller->waitForPhase(WebcamSessionPhase::ended, 0));
}

TEST_F(HostSessionLifecycleTest, AFailingUnpairStepIsLoggedByItsName) {
    ASSERT_TRUE(startPreviewingSession());
    // Makes the transfer step of the cleanup fail. The session must end all the same, and the log
    // names the type of the exception.
    transfers.failPeerExpiry = true;
    LoggerLines warnings("WebcamSession", QtWarningMsg);
    awaitTask(engine().cleanupUnpairedDevice(*favorites.findPairedById(pairIdAtHost)));
    EXPECT_FALSE(session());
    EXPECT_TRUE(warnings.lines().contains(
        QStringLiteral("Unpaired artifact transfer cleanup failed (std::runtime_error)")))
        << warnings.lines().join(u'\n').toStdString();
}

// Time limits short enough to wait for; the health check is left to the test in the reconnect case.
class ShortLimits : public HostSessionFixture {
protected:
    // The limits are set in the constructor because GoogleTest runs it before SetUp, where the
    // engine receives them. Set in a test body, they would come after the engine is built.
    ShortLimits() {
        limits.negotiation = 2s;
        limits.reconnect = 2s;
    }
};

TEST_F(ShortLimits, APreviewThatNeverStartsFailsAtTheNegotiationLimit) {
    // The controller still answers the create request, but its preview never gets going, so only
    // the negotiation limit can end this session.
    controller->stalls = true;
    ASSERT_EQ(controller->createNow().status, 201);
    // An interruption while negotiating changes no phase.
    engine().lifecycle().onIncomingConnectionState(controller->sessionId, QStringLiteral("failed"));
    EXPECT_EQ(session()->state.phase, WebcamSessionPhase::negotiating);
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::failed));
    EXPECT_EQ(controller->latest().stableErrorCode, QStringLiteral("preview-negotiation-failed"));
    ASSERT_TRUE(waitUntil([&] { return !session(); }));
    // Previewing must not appear: the session goes from negotiating straight to winding down.
    EXPECT_EQ(pushedPhases(*controller),
              (QList<WebcamSessionPhase>{WebcamSessionPhase::windingDown, WebcamSessionPhase::failed}));
    EXPECT_TRUE(transfers.leaseExpiry(controller->sessionId));
}

class ReconnectLimit : public HostSessionFixture {
protected:
    // Two seconds are short enough to wait for, yet leave room for a pause of 1 s and a recovery
    // inside one limit.
    ReconnectLimit() {
        limits.reconnect = 2s;
        // The health check would see the live connection and recover at once; here the test says when.
        limits.healthInterval = std::chrono::hours(1);
    }
};

TEST_F(ReconnectLimit, EachInterruptionGetsTheFullLimitAndTheLastOneEndsTheSession) {
    ASSERT_EQ(controller->createNow().status, 201);
    const QString id = controller->sessionId;
    // Sets the phase directly, so that the test does not depend on when the first frames arrive.
    engine().lifecycle().markIncomingPreviewing(id);
    ASSERT_EQ(session()->state.phase, WebcamSessionPhase::previewing);

    QElapsedTimer clock;
    clock.start();
    engine().lifecycle().onIncomingConnectionState(id, QStringLiteral("disconnected"));
    EXPECT_EQ(session()->state.phase, WebcamSessionPhase::reconnecting);
    EXPECT_TRUE(session()->reconnectSince);
    // Uses up about half of the first limit before the recovery.
    waitUntil([] { return false; }, 1000);
    engine().lifecycle().markIncomingPreviewing(id);
    EXPECT_EQ(session()->state.phase, WebcamSessionPhase::previewing);
    EXPECT_FALSE(session()->reconnectSince);
    waitUntil([] { return false; }, 500);
    // Read before the second interruption is reported, so the time measured from here cannot come
    // out shorter than the limit itself.
    const qint64 secondInterruption = clock.elapsed();
    engine().lifecycle().onIncomingConnectionState(id, QStringLiteral("failed"));

    qint64 endedAt = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Keeps the first moment at which the session was found gone. Polling can make this
            // value late but not early, which suits the lower bound below.
            if (!session() && endedAt < 0)
                endedAt = clock.elapsed();
            return endedAt >= 0;
        },
        30000));
    // Not at the first interruption's limit: the recovery gave the second one a limit of its own.
    EXPECT_GE(endedAt - secondInterruption, 1800);
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
    // The controller sees an ordinary end without a code; the reason, a timeout, is found only in
    // the host's log.
    EXPECT_EQ(controller->latest().stableErrorCode, std::nullopt);
    const QStringList failed =
        logLines().filter(QStringLiteral("[Preview] Preview shared with Controller failed"));
    // Exactly one line: the interruption that was recovered must not be logged as a failure. The
    // check also guards the index below.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("connection timed out"))) << failed[0].toStdString();
}

TEST_F(ReconnectLimit, AReadOfTheSessionRecoversAConnectedOne) {
    ASSERT_TRUE(controller->createNow().status == 201);
    const QString id = controller->sessionId;
    // The read can only recover a session whose peer connection is up, so the test waits for that
    // state and not just for the phase.
    ASSERT_TRUE(waitUntil([&] {
        return session() && session()->runtime->peerConnection &&
               session()->runtime->peerConnection->connectionState() == u"connected";
    }));
    engine().lifecycle().markIncomingPreviewing(id);
    // Changes the phase to reconnecting while the connection underneath stays connected, which is
    // the very mismatch the read has to settle.
    engine().markSessionsInterrupted();
    ASSERT_EQ(session()->state.phase, WebcamSessionPhase::reconnecting);
    const PeerReply read = controller->requestNow("GET", QStringLiteral("sessions/") + id);
    EXPECT_EQ(read.status, 200);
    // The answer itself must already say previewing, so the recovery happens before the document
    // is written.
    EXPECT_EQ(parseSessionStateDocument(readJsonValue(read.body)).phase, WebcamSessionPhase::previewing);
    // The limit of the interruption no longer runs.
    waitUntil([] { return false; }, 2500);
    // The pause of 2500 ms is longer than the 2 s limit, so a timer left running would have ended
    // the session by now.
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->state.phase, WebcamSessionPhase::previewing);
}

class ReconnectLimitWithHealth : public HostSessionFixture {
protected:
    // The limit equals the 3 s between health checks, which stay on here, unlike in
    // ReconnectLimit.
    ReconnectLimitWithHealth() { limits.reconnect = 3s; }
};

// A controller that stops answering its API while our encoder still sends to its address: the frames
// that keep leaving prove nothing, so the health check must not call the session back to previewing
// and the reconnect limit must end it.
TEST_F(ReconnectLimitWithHealth, AControllerThatStopsAnsweringIsGivenUpAlthoughFramesStillLeave) {
    ASSERT_TRUE(startPreviewingSession());
    const QString id = controller->sessionId;
    engine().lifecycle().onIncomingConnectionInterrupted(id); // what a failed push does
    ASSERT_EQ(session()->state.phase, WebcamSessionPhase::reconnecting);
    QList<WebcamSessionPhase> phases;
    // Records each change of phase until the session is gone, so that a short return to previewing
    // along the way shows up, not just the final result.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Asked first because the lines below read through session(), which is null once the
            // session has ended.
            if (!session())
                return true;
            if (phases.isEmpty() || phases.last() != session()->state.phase)
                phases << session()->state.phase;
            return false;
        },
        30000));
    EXPECT_FALSE(phases.contains(WebcamSessionPhase::previewing));
    ASSERT_TRUE(controller->waitForPhase(WebcamSessionPhase::ended));
}

TEST_F(ReconnectLimitWithHealth, ALostConnectionThatComesBackRecoversThroughTheHealthCheck) {
    ASSERT_TRUE(startPreviewingSession());
    const QString id = controller->sessionId;
    engine().lifecycle().onIncomingConnectionState(id, QStringLiteral("disconnected"));
    ASSERT_EQ(session()->state.phase, WebcamSessionPhase::reconnecting);
    engine().lifecycle().onIncomingConnectionState(id, QStringLiteral("connected"));
    // The generous bound covers the time until the next health check, up to 3 s, even on a slow
    // machine.
    ASSERT_TRUE(waitUntil(
        [&] { return session() && session()->state.phase == WebcamSessionPhase::previewing; }, 30000));
    // Four seconds outlast the 3 s reconnect limit, so the interruption's timer must have been
    // stopped and not merely overtaken.
    waitUntil([] { return false; }, 4000);
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->state.phase, WebcamSessionPhase::previewing);
}

} // namespace

namespace {

TEST_F(HostSessionLifecycleTest, ACandidatePostThatFailsIsTriedAgain) {
    // The controller turns down two candidate posts and accepts those that follow.
    controller->failCandidatePosts = 2;
    ASSERT_TRUE(startPreviewingSession());
    // Without a refused candidate the loop below would have nothing to check and the test would
    // pass without proving a retry.
    ASSERT_FALSE(controller->refusedCandidates.isEmpty());
    // A copy: the controller's lists grow while the test waits.
    const QList<IceCandidateDto> refusedOnce = controller->refusedCandidates;
    for (const IceCandidateDto& refused : refusedOnce)
        EXPECT_TRUE(waitUntil([&] { return controller->hostCandidates.contains(refused); }))
            << refused.candidate.toStdString();
    // Failures that a retry makes good are not an interruption, so the log must not mention one.
    EXPECT_TRUE(logLines().filter(QStringLiteral("interrupted")).isEmpty());
}

class ShortCandidateRetries : public HostSessionFixture {
protected:
    // Shortens the time during which failed posts are repeated, so that the host gives up while
    // the test waits.
    ShortCandidateRetries() { limits.candidateRetryWindow = 5s; }
};

TEST_F(ShortCandidateRetries, CandidatePostsThatKeepFailingInterruptTheSession) {
    LoggerLines warnings("WebcamSession", QtWarningMsg);
    // Far more failures than this test needs, so in effect no candidate gets through.
    controller->failCandidatePosts = 1000;
    ASSERT_EQ(controller->createNow().status, 201);
    ASSERT_TRUE(
        waitUntil([&] { return !logLines().filter(QStringLiteral("interrupted")).isEmpty(); }, 30000));
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("[Preview] Preview shared with Controller interrupted — connection lost")))
        << logLines().join(u'\n').toStdString();
    // Each candidate was offered more than once before the host gave up.
    QList<IceCandidateDto> distinct;
    // Collects the different candidates by value. Three refused posts for two candidates give 3
    // against 2, and the larger first number reveals a repeat.
    for (const IceCandidateDto& refused : controller->refusedCandidates)
        if (!distinct.contains(refused))
            distinct.append(refused);
    EXPECT_GT(controller->refusedCandidates.size(), distinct.size());
    EXPECT_FALSE(
        warnings.lines().filter(QStringLiteral("Candidate post to the controller failed")).isEmpty());
    // Confirms the setup: not one candidate was accepted, so the interruption cannot be blamed on
    // a later failure.
    EXPECT_TRUE(controller->hostCandidates.isEmpty());
}

} // namespace

namespace {

class SilentController : public HostSessionFixture {
protected:
    // This bound decides how long one unanswered push blocks the next, so the waits of 30 s below
    // leave ample room for it.
    SilentController() { limits.controllerRequest = 8s; }
};

TEST_F(SilentController, PushesToAControllerThatNeverAnswersDoNotPileUp) {
    ASSERT_TRUE(startPreviewingSession());
    const QString id = controller->sessionId;
    // Set only after the preview runs, since opening the session depends on pushes that are
    // answered.
    controller->holdPushes = true;
    // Ten new revisions in a row while the controller holds every push.
    for (int i = 0; i < 5; ++i) {
        // Each round changes the phase twice, to reconnecting and back to previewing, and so
        // raises the revision by two.
        engine().lifecycle().onIncomingConnectionState(id, QStringLiteral("disconnected"));
        engine().lifecycle().markIncomingPreviewing(id);
    }
    // Read after the loop, so it is the newest revision that the waiting push has to carry.
    const qint64 latest = revision();
    // Until the push in flight is given up, nothing else goes out.
    ASSERT_TRUE(waitUntil([&] { return !controller->heldPushes.isEmpty(); }, 30000));
    EXPECT_EQ(controller->heldPushes.size(), 1) << "one push in flight, the others folded into one waiting";
    // The push in flight is given up after its bound; the waiting one carries the latest document.
    ASSERT_TRUE(waitUntil([&] { return controller->heldPushes.size() >= 2; }, 30000));
    // Suppose the loop starts at revision 3 and ends at 13. Sent one by one, the second push would
    // carry about 5 and fail; folded, it carries 13. A higher number is fine, as the state may
    // change again during the wait.
    EXPECT_GE(controller->heldPushes[1], latest);
}

} // namespace
