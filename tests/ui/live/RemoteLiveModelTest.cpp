/*
 * Checks the page that controls another device's webcam, from opening it to closing it, with fake
 * services in place of the network. A test either puts an outgoing session into the shared state,
 * which the page adopts if the host matches, or leaves the state empty so that the page starts
 * one. It then changes that state and publishes it, or calls the page, and reads the controls,
 * preview, strip, signals and recorded calls. Gates hold an operation half-way so that a second
 * action can overtake it. Choices kept for a device are read back from real persistence by the
 * host's fingerprint.
 */
#include "ui/live/RemoteLiveModel.h"

#include "net/client/PeerRequestError.h"
#include "ui/live/LiveScreenFixture.h"

#include <QSignalSpy>
#include <QVideoSink>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Serves both as the host's fingerprint and as the key of its stored quality and mirror, so the
// tests can read those values directly from persistence.
const QString hostPrint = QStringLiteral("a").repeated(40);

class RemoteLiveModelTest : public LiveScreenFixture {
protected:
    // Returns a new value on each call, which a test may edit before it goes into the state. The
    // phase passed here can later be changed apart from the one in the host's own document,
    // state.phase.
    OutgoingWebcamSession hostSession(WebcamSessionPhase phase = WebcamSessionPhase::previewing) const {
        return outgoingSession(host, phase);
    }
    // Opens the page on a running session of the host.
    void openOnSession(const OutgoingWebcamSession& session) {
        // The page looks for a session to adopt when it opens, so the state is filled first.
        // Processing events lets work queued by open() run before the test looks at the page.
        services.state.outgoing = session;
        page.open(QStringLiteral("Studio"), host);
        QCoreApplication::processEvents();
    }
    RemoteLiveModel page{services, settings, persistence};
    Device host{QStringLiteral("192.168.0.9"), 41291,        hostPrint,
                QStringLiteral("Studio"),      std::nullopt, DeviceType::mac};
    // The signal's first argument is the code the page closes with; an empty one means that it
    // closes without a message.
    QSignalSpy closedSpy{&page, &RemoteLiveModel::pageClosed};
    QSignalSpy errorSpy{&page, &RemoteLiveModel::errorShown};
};

// Hosts are told apart by fingerprint: the second session differs from the first in nothing else,
// and yet the page refuses it as busy.
TEST_F(RemoteLiveModelTest, ASessionOfTheSameHostIsAdoptedAndAnotherHostsMakesTheWebcamBusy) {
    openOnSession(hostSession());
    EXPECT_FALSE(services.calls.contains(QStringLiteral("start Studio")));
    EXPECT_TRUE(page.hasSession());
    EXPECT_EQ(page.preview().value(QStringLiteral("kind")).toString(), QStringLiteral("live"));
    // Disposes of the page before it is opened a second time in this test.
    page.dispose();

    OutgoingWebcamSession other = hostSession();
    other.host.fingerprint = QStringLiteral("b").repeated(40);
    openOnSession(other);
    EXPECT_FALSE(page.hasSession());
    EXPECT_EQ(page.startErrorCode(), QStringLiteral("webcam-busy"));
    EXPECT_EQ(page.preview().value(QStringLiteral("text")).toString(), QStringLiteral("The webcam is busy"));
    EXPECT_EQ(page.controls().value(QStringLiteral("panel")).toString(), QStringLiteral("tryAgain"));
    // The other host's session is still in the state, so trying again ends in the same error, once
    // more without a start being sent.
    page.tryAgain();
    EXPECT_EQ(page.startErrorCode(), QStringLiteral("webcam-busy"));
    EXPECT_FALSE(services.calls.contains(QStringLiteral("start Studio")));
}

// A failed start has two outcomes: the page closes and hands its code to pageClosed, or it stays
// with the code in startErrorCode() and offers another try. Each row fills in just one of the two
// expected codes.
TEST_F(RemoteLiveModelTest, StartFailuresCloseThePageOrStayWithTryAgain) {
    struct Case {
        std::exception_ptr failure;
        // Decides what becomes of a connection failure: connection-timeout with an unreachable
        // device closes the page as device-offline, while connection-failed with a reachable one
        // keeps the page open under its own code.
        bool reachable;
        QString closedWith; // empty: the page stays
        QString startError;
    };
    // Wraps a code the way an answer from the API carries it. The last row throws a plain
    // runtime_error instead, which has no code and so becomes session-start-failed.
    const auto api = [](const char* code) {
        return std::make_exception_ptr(ApiError(409, QString::fromLatin1(code)));
    };
    const QList<Case> cases{
        {api("unpaired-devices"), true, QStringLiteral("unpaired-devices"), {}},
        {api("connection-untrusted"), true, QStringLiteral("connection-untrusted"), {}},
        {api("connection-timeout"), false, QStringLiteral("device-offline"), {}},
        {api("connection-failed"), true, {}, QStringLiteral("connection-failed")},
        {api("camera-unavailable"), true, {}, QStringLiteral("camera-unavailable")},
        // A start the engine cancelled offers "Try again" rather than leaving the page without a way on.
        {api("startup-canceled"), true, {}, QStringLiteral("startup-canceled")},
        {std::make_exception_ptr(std::runtime_error("webrtc")),
         true,
         {},
         QStringLiteral("session-start-failed")},
    };
    for (const Case& c : cases) {
        // The spy lives as long as the test, so the count of one expected below holds only if it
        // is emptied for each row.
        closedSpy.clear();
        services.startFailure = c.failure;
        services.reachable = c.reachable;
        page.open(QStringLiteral("Studio"), host);
        ASSERT_TRUE(waitUntil([&] { return !page.starting(); }));
        if (c.closedWith.isEmpty()) {
            EXPECT_TRUE(closedSpy.isEmpty()) << c.startError.toStdString();
            EXPECT_EQ(page.startErrorCode(), c.startError);
            EXPECT_EQ(page.controls().value(QStringLiteral("panel")).toString(), QStringLiteral("tryAgain"));
        } else {
            ASSERT_EQ(closedSpy.size(), 1) << c.closedWith.toStdString();
            EXPECT_EQ(closedSpy[0][0].toString(), c.closedWith);
        }
        page.dispose();
    }
    // After all the failures a start that succeeds has to leave no old error code behind.
    services.startFailure = nullptr;
    page.open(QStringLiteral("Studio"), host);
    ASSERT_TRUE(waitUntil([&] { return !page.starting(); }));
    EXPECT_EQ(page.startErrorCode(), QString());
}

// The gate keeps the start under way, so the page is still connecting when it is asked to close.
// It must not wait for the start or ask a question: the close is awaited while the gate is still
// shut.
TEST_F(RemoteLiveModelTest, ClosingWhileStartingClosesAtOnceAndCancelsTheStart) {
    services.startGate.emplace();
    page.open(QStringLiteral("Studio"), host);
    EXPECT_TRUE(page.starting());
    EXPECT_EQ(page.preview().value(QStringLiteral("text")).toString(),
              QStringLiteral("Connecting to the webcam…"));
    EXPECT_TRUE(awaitTask(page.requestClose()));
    ASSERT_EQ(closedSpy.size(), 1);
    EXPECT_EQ(closedSpy[0][0].toString(), QString());
    ASSERT_TRUE(services.lastCancel);
    EXPECT_EQ(services.lastCancel->reason(), QStringLiteral("Controller closed"));
    // The start is let go only after the page has closed. Its late failure must not close the page
    // again, so the count of closings stays at one.
    services.startFailure = std::make_exception_ptr(ApiError(409, QStringLiteral("startup-canceled")));
    services.startGate->complete();
    QCoreApplication::processEvents();
    EXPECT_EQ(closedSpy.size(), 1);
}

// The reason a session ended with is turned into the code the page closes with: reconnect-timeout
// becomes connection-lost, for example. The last two reasons give an empty code, so the page
// closes without a message.
TEST_F(RemoteLiveModelTest, TheEndOfTheSessionClosesThePageWithTheCodeOfItsReason) {
    struct Case {
        QString reason;
        QString code;
    };
    const QList<Case> cases{
        {QStringLiteral("reconnect-timeout"), QStringLiteral("connection-lost")},
        {QStringLiteral("negotiation-timeout"), QStringLiteral("preview-negotiation-failed")},
        {QStringLiteral("unpaired"), QStringLiteral("unpaired-devices")},
        {QStringLiteral("session-ended"), QString()},
        {QStringLiteral("permission-revoked"), QString()}};
    for (const Case& c : cases) {
        closedSpy.clear();
        openOnSession(hostSession());
        // The session goes and its reason arrives before a single publish(), so the page sees both
        // in the same change.
        services.state.outgoing.reset();
        services.state.lastEnded = EndedWebcamSession(c.reason, QStringLiteral("s1"));
        services.publish();
        // The page counts as ended as soon as publish() returns, but pageClosed may come later,
        // hence the wait further down.
        EXPECT_TRUE(page.ended());
        EXPECT_EQ(page.preview().value(QStringLiteral("text")).toString(), QStringLiteral("Session ended"));
        ASSERT_TRUE(waitUntil([&] { return !closedSpy.isEmpty(); })) << c.reason.toStdString();
        EXPECT_EQ(closedSpy[0][0].toString(), c.code);
        page.dispose();
        // Otherwise the next row would open its page with the ending of this one still in the
        // state.
        services.state.lastEnded.reset();
    }
    // The host's own end (its state reaches ended): the local session is cleared, no message.
    closedSpy.clear();
    openOnSession(hostSession());
    // Only the host's document changes here: the session stays in the state and lastEnded stays
    // empty, so the page itself has to end the session on this side.
    services.state.outgoing->state.phase = WebcamSessionPhase::ended;
    services.publish();
    ASSERT_TRUE(waitUntil([&] { return !closedSpy.isEmpty(); }));
    EXPECT_TRUE(services.calls.contains(QStringLiteral("end 0")));
    EXPECT_EQ(closedSpy[0][0].toString(), QString());
}

// A session carries two phases: its own, as seen from this device, and state.phase from the host's
// last document. The commands are enabled only when both allow it, and the phase text follows the
// same rule, as the unreachable host shows.
TEST_F(RemoteLiveModelTest, ControlsFollowThePhaseThePermissionsAndTheRecording) {
    struct Case {
        const char* name;
        std::function<void(OutgoingWebcamSession&)> edit;
        QString panel;
        // Starting and stopping are separate flags here. Stopping is enabled in a plain preview as
        // well, while starting, photo, switch and quality go off during a recording.
        bool recordStart, recordStop, photo, switchOn, quality;
        QString phaseText;
    };
    // The panel and the buttons are decided apart from each other: a frame rate of 0 replaces the
    // panel with a spacer but leaves the commands enabled, and missing permissions take away the
    // capture commands but leave switch and quality.
    const QList<Case> cases{
        {"previewing", [](auto&) {}, QStringLiteral("capture"), true, true, true, true, true,
         QStringLiteral("Connected")},
        {"connecting",
         [](auto& s) {
             // Sets both phases at once. The text is the same as for a reconnection, but the
             // preview's reconnecting flag stays false, because that flag follows only the
             // reconnecting phase.
             s.phase = s.state.phase = WebcamSessionPhase::connecting;
             s.previewing = false;
         },
         QStringLiteral("capture"), false, false, false, false, false, QStringLiteral("Reconnecting…")},
        {"negotiating", [](auto& s) { s.phase = s.state.phase = WebcamSessionPhase::negotiating; },
         QStringLiteral("capture"), false, false, false, false, false,
         QStringLiteral("Preparing live preview…")},
        {"reconnecting", [](auto& s) { s.phase = s.state.phase = WebcamSessionPhase::reconnecting; },
         QStringLiteral("capture"), false, false, false, false, false, QStringLiteral("Reconnecting…")},
        // The host stopped answering: its last document still says previewing.
        {"host unreachable", [](auto& s) { s.phase = WebcamSessionPhase::reconnecting; },
         QStringLiteral("capture"), false, false, false, false, false, QStringLiteral("Reconnecting…")},
        {"no size yet", [](auto& s) { s.state.previewFps = 0; }, QStringLiteral("spacer"), true, true, true,
         true, true, QStringLiteral("Connected")},
        {"recording",
         [](auto& s) {
             s.state.recordingState = WebcamRecordingState::recording;
             s.state.recordingArtifactId = QStringLiteral("v1");
         },
         QStringLiteral("capture"), false, true, false, false, false, QStringLiteral("Connected")},
        {"no capture allowed",
         [](auto& s) {
             // Both permissions are withdrawn together, which brings up the notAllowed panel.
             s.state.permissions.canTakePhotos = false;
             s.state.permissions.canRecordVideo = false;
         },
         QStringLiteral("notAllowed"), false, false, false, true, true, QStringLiteral("Connected")},
    };
    for (const Case& c : cases) {
        // Each row edits a new session, so the changes of earlier rows don't add up.
        OutgoingWebcamSession session = hostSession();
        c.edit(session);
        openOnSession(session);
        const QVariantMap controls = page.controls();
        EXPECT_EQ(controls.value(QStringLiteral("panel")).toString(), c.panel) << c.name;
        EXPECT_EQ(controls.value(QStringLiteral("recordStartEnabled")).toBool(), c.recordStart) << c.name;
        EXPECT_EQ(controls.value(QStringLiteral("recordStopEnabled")).toBool(), c.recordStop) << c.name;
        EXPECT_EQ(controls.value(QStringLiteral("photoEnabled")).toBool(), c.photo) << c.name;
        EXPECT_EQ(controls.value(QStringLiteral("switchEnabled")).toBool(), c.switchOn) << c.name;
        EXPECT_EQ(controls.value(QStringLiteral("qualityEnabled")).toBool(), c.quality) << c.name;
        EXPECT_EQ(page.remotePhaseText(), c.phaseText) << c.name;
        // Over the picture, the reconnection shows whoever noticed it.
        EXPECT_EQ(page.preview().value(QStringLiteral("reconnecting")).toBool(),
                  session.phase == WebcamSessionPhase::reconnecting)
            << c.name;
        page.dispose();
    }
}

// While the gate holds the first photo, the second one is dropped, so the calls hold a single
// capture. An error without an API code still gets a code of its own in the message: a receive
// timeout gives connection-timeout, anything unknown gives command-failed.
TEST_F(RemoteLiveModelTest, OneCommandAtATimeAndAFailureWithoutAnApiCodeKeepsItsOwnCode) {
    openOnSession(hostSession());
    services.commandGate.emplace();
    page.takePhoto();
    page.takePhoto();
    EXPECT_TRUE(page.busy());
    EXPECT_FALSE(page.controls().value(QStringLiteral("photoEnabled")).toBool());
    // Set while the photo is still held; it is that photo which then fails with it.
    services.commandFailure = std::make_exception_ptr(
        PeerRequestError::of(PeerRequestError::Kind::receiveTimeout, QStringLiteral("https://host")));
    services.commandGate->complete();
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    EXPECT_EQ(services.calls.count(QStringLiteral("capture photo standard")), 1);
    ASSERT_EQ(errorSpy.size(), 1);
    EXPECT_TRUE(errorSpy[0][0].toString().contains(QStringLiteral("connection-timeout")));

    // With the gate gone, the next command runs through without being held.
    services.commandGate.reset();
    services.commandFailure = std::make_exception_ptr(std::runtime_error("bad document"));
    // Accepted although nothing is being recorded, in line with the stop flag being on in a plain
    // preview.
    page.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return errorSpy.size() == 2; }));
    EXPECT_TRUE(errorSpy[1][0].toString().contains(QStringLiteral("command-failed")));
    EXPECT_FALSE(errorSpy[1][0].toString().contains(QStringLiteral("ice-failed")));
}

// The choice takes effect and is stored only after the host has accepted it. The first call is
// refused, so the toggle stays off.
TEST_F(RemoteLiveModelTest, ARefusedQualityChangeKeepsTheToggleAndStoresNothing) {
    openOnSession(hostSession());
    services.commandFailure = std::make_exception_ptr(ApiError(409, QStringLiteral("webcam-busy")));
    page.setHighQuality(true);
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    EXPECT_FALSE(page.highQuality());
    // Looks for the absence of a value, not for false: a stored false would mean that the refused
    // change had still written something.
    EXPECT_FALSE(persistence.readDeviceHighQuality(hostPrint).has_value());
    services.commandFailure = nullptr;
    page.setHighQuality(true);
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    EXPECT_TRUE(page.highQuality());
    EXPECT_EQ(persistence.readDeviceHighQuality(hostPrint), std::optional(true));
}

// The mirror kept for the device is applied once, when its session first appears. After that the
// user's toggle counts, and later updates of the same session must not send a mirror command
// again.
TEST_F(RemoteLiveModelTest, TheStoredMirrorAppliesOnlyToASessionSeenForTheFirstTime) {
    // Stored before the page opens, since it is read when the session is first seen.
    persistence.saveDevicePreviewMirror(hostPrint, true);
    openOnSession(hostSession());
    EXPECT_TRUE(services.state.outgoing->mirror);
    page.toggleMirror();
    EXPECT_FALSE(persistence.readDevicePreviewMirror(hostPrint));
    // Drops the mirror calls made so far, so that the checks below see only what the camera change
    // causes.
    services.calls.clear();
    services.state.outgoing->state.selectedCameraId = QStringLiteral("c2");
    services.publish();
    QCoreApplication::processEvents();
    // Both values are ruled out: neither the old stored mirror nor the toggled one may be sent
    // again.
    EXPECT_FALSE(services.calls.contains(QStringLiteral("mirror 0")));
    EXPECT_FALSE(services.calls.contains(QStringLiteral("mirror 1")));
}

// The live tile comes first and the pending ids follow in their order: p1 is tile 1, v1 tile 2, t1
// tile 3, m1 tile 4 and r1 tile 5. What a selection does depends on the state of the item behind
// the tile.
TEST_F(RemoteLiveModelTest, StripTilesAndWhatSelectingThemDoes) {
    OutgoingWebcamSession session = hostSession();
    session.pendingArtifactIds = {QStringLiteral("p1"), QStringLiteral("v1"), QStringLiteral("t1"),
                                  QStringLiteral("m1"), QStringLiteral("r1")};
    session.state.recordingState = WebcamRecordingState::recording;
    session.state.recordingArtifactId = QStringLiteral("r1");
    // This item has no record yet; its tile gets its status from the descriptor in the host's
    // document and its progress from the services.
    ArtifactDescriptor transferring;
    transferring.artifactId = QStringLiteral("t1");
    transferring.status = WebcamArtifactStatus::transferring;
    session.state.artifacts = {transferring};
    services.records.insert(QStringLiteral("p1"),
                            record(QStringLiteral("p1"), RecordKind::photo, RecordStatus::complete));
    services.records.insert(QStringLiteral("v1"),
                            record(QStringLiteral("v1"), RecordKind::video, RecordStatus::complete));
    RecordEntry missing = record(QStringLiteral("m1"), RecordKind::photo, RecordStatus::complete);
    // Complete but without a file name, which makes the tile say that the file is missing. It is
    // not pending either, as nothing more is expected to arrive.
    missing.mediaFileName.reset();
    services.records.insert(QStringLiteral("m1"), missing);
    services.progress.insert(QStringLiteral("t1"), 0.426);
    openOnSession(session);

    ASSERT_TRUE(page.stripShown());
    const QList<StripTile>& tiles = page.strip()->tiles();
    ASSERT_EQ(tiles.size(), 6);
    EXPECT_TRUE(tiles[0].live);
    EXPECT_TRUE(tiles[1].isComplete);
    // Only a finished record with its file has a picture for the records tab's thumbnail.
    EXPECT_EQ(tiles[1].thumbnail, QStringLiteral("image://recordthumbs/p1/p1.mp4"));
    EXPECT_EQ(tiles[3].thumbnail, QString());
    EXPECT_EQ(tiles[4].thumbnail, QString());
    EXPECT_EQ(tiles[3].statusText, QStringLiteral("Transferring"));
    EXPECT_TRUE(tiles[3].isPending);
    // The progress is rounded to hundredths: 0.426 becomes 0.43.
    EXPECT_DOUBLE_EQ(tiles[3].progress, 0.43);
    EXPECT_EQ(tiles[4].statusText, QStringLiteral("Missing file"));
    EXPECT_FALSE(tiles[4].isPending);
    EXPECT_TRUE(tiles[5].isRecording);
    EXPECT_FALSE(tiles[5].isPending);

    // The recording's tile asks to stop it; the transferring one asks to cancel; a missing file does nothing.
    page.selectStripItem(5);
    EXPECT_EQ(page.confirmTitle(), QStringLiteral("Stop recording?"));
    page.answerConfirm(true);
    ASSERT_TRUE(waitUntil([&] { return services.calls.contains(QStringLiteral("stopVideo")); }));
    // Only one command runs at a time, so the stop has to be over before the next tile is tried.
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    page.selectStripItem(3);
    EXPECT_EQ(page.confirmTitle(), QStringLiteral("Cancel transfer?"));
    // Declining leaves the transfer alone, which the check of the calls further down confirms.
    page.answerConfirm(false);
    page.selectStripItem(4);
    EXPECT_EQ(page.confirmTitle(), QString());
    EXPECT_FALSE(services.calls.contains(QStringLiteral("cancelTransfer t1")));

    // A finished record is shown once its file is checked; a later selection overtakes an earlier one.
    services.checkGate.emplace();
    // Both file checks are held by the gate, p1 first and v1 second. When they are released
    // together, only v1 may end up viewed; the extra round of events gives the overtaken p1 a
    // chance to show itself wrongly.
    page.selectStripItem(1);
    page.selectStripItem(2);
    services.checkGate->complete();
    ASSERT_TRUE(waitUntil([&] { return page.recordSelected(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(services.state.outgoing->viewedArtifactId, std::optional(QStringLiteral("v1")));
    EXPECT_EQ(page.selectedIndex(), 2);
    EXPECT_EQ(page.preview().value(QStringLiteral("kind")).toString(), QStringLiteral("video"));
    // The panel describes the viewed record in place of the camera.
    EXPECT_EQ(page.controls().value(QStringLiteral("cameraName")).toString(), QStringLiteral("v1.mp4"));

    // Swipes skip unfinished items, land on the live item and stop at the ends.
    page.fling(-100);
    EXPECT_EQ(page.selectedIndex(), 2);
    services.checkGate.reset();
    // A positive value goes towards the live tile. Moving to p1 has to wait for its file check,
    // while the next step to live needs none and is checked at once.
    page.fling(400);
    ASSERT_TRUE(waitUntil([&] { return page.selectedIndex() == 1; }));
    page.fling(400);
    EXPECT_EQ(page.selectedIndex(), 0);
    page.fling(400);
    EXPECT_EQ(page.selectedIndex(), 0);
}

// Opening the player waits for a file check, and a selection made in the meantime makes that open
// void: it must leave neither a source nor a failure behind.
TEST_F(RemoteLiveModelTest, AStalePlayerOpenIsDroppedAndAFailedOneWaitsForANewSelection) {
    OutgoingWebcamSession session = hostSession();
    session.pendingArtifactIds = {QStringLiteral("v1"), QStringLiteral("v2")};
    services.records.insert(QStringLiteral("v1"),
                            record(QStringLiteral("v1"), RecordKind::video, RecordStatus::complete));
    services.records.insert(QStringLiteral("v2"),
                            record(QStringLiteral("v2"), RecordKind::video, RecordStatus::complete));
    openOnSession(session);
    page.selectStripItem(1);
    ASSERT_TRUE(waitUntil([&] { return page.recordSelected(); }));
    services.checkGate.emplace();
    page.openRecordPlayer();
    page.selectStripItem(2); // overtakes the open under way
    services.checkGate->complete();
    ASSERT_TRUE(waitUntil([&] { return page.selectedIndex() == 2; }));
    EXPECT_EQ(page.playerFailedRecordId(), QString());
    EXPECT_EQ(page.playerSource(), QString());
    // Without the gate the check for v2 passes straight away, and the player gets its path.
    services.checkGate.reset();
    page.openRecordPlayer();
    ASSERT_TRUE(waitUntil([&] { return !page.playerSource().isEmpty(); }));
    EXPECT_EQ(page.playerSource(), QStringLiteral("/records/v2.mp4"));
    // The false reports that the player could not load the record. Its id is kept, and opening it
    // again gives no source, so a broken file is not tried over and over.
    page.playerLoaded(QStringLiteral("v2"), false);
    EXPECT_EQ(page.playerFailedRecordId(), QStringLiteral("v2"));
    page.openRecordPlayer();
    EXPECT_EQ(page.playerSource(), QString());
    // Leaving the record clears the remembered failure.
    page.backToLive();
    EXPECT_FALSE(page.recordSelected());
    EXPECT_EQ(page.playerFailedRecordId(), QString());
}

// The page and its window can each change full screen. A change from the page asks the window to
// follow; one that comes from the window is only taken over, or the two would keep asking each
// other.
TEST_F(RemoteLiveModelTest, FullScreenFollowsTheWindowAndShowsThePosition) {
    OutgoingWebcamSession session = hostSession();
    session.pendingArtifactIds = {QStringLiteral("p1")};
    // The session already names a viewed record, so the page opens on p1 without a selection.
    session.viewedArtifactId = QStringLiteral("p1");
    services.records.insert(QStringLiteral("p1"),
                            record(QStringLiteral("p1"), RecordKind::photo, RecordStatus::complete));
    openOnSession(session);
    QSignalSpy window(&page, &RemoteLiveModel::windowFullscreenRequested);
    page.setFullscreen(true);
    EXPECT_EQ(window.size(), 1);
    // The position leaves out the live tile: the strip has two tiles, but only one record to
    // count.
    EXPECT_EQ(page.positionText(), QStringLiteral("1 / 1"));
    page.toggleOverlays();
    EXPECT_FALSE(page.overlaysVisible());
    page.followWindowFullscreen(false);
    EXPECT_FALSE(page.fullscreen());
    // The count is still 1, as the page sent no request back to the window.
    EXPECT_EQ(window.size(), 1);
    page.followWindowFullscreen(true);
    // Overlays hidden in the earlier full screen are visible again in the next one.
    EXPECT_TRUE(page.overlaysVisible());
    // Disposing of the page in full screen asks the window to leave it and ends the session too.
    page.dispose();
    ASSERT_EQ(window.size(), 2);
    EXPECT_FALSE(window[1][0].toBool());
    EXPECT_TRUE(services.calls.contains(QStringLiteral("end 1")));
}

// Two outputs exist for a moment when the layout changes. The one attached last keeps the picture,
// and the end of an older one must not take it away.
TEST_F(RemoteLiveModelTest, TheLivePictureStaysWithTheOutputShownLast) {
    openOnSession(hostSession());
    // Held by unique_ptr so that the test decides when each output is destroyed.
    auto normal = std::make_unique<QVideoSink>();
    auto fullscreen = std::make_unique<QVideoSink>();
    page.attachVideoSink(normal.get());
    page.attachVideoSink(fullscreen.get()); // the full-screen layout's output comes before the other goes
    normal.reset();
    EXPECT_EQ(services.shownSink, fullscreen.get());
    // The output in use is gone now, so the services must not keep a pointer to it.
    fullscreen.reset();
    EXPECT_EQ(services.shownSink, nullptr);
    // Anything else the page hands over shows nothing.
    QObject notASink;
    page.attachVideoSink(&notASink);
    EXPECT_EQ(services.shownSink, nullptr);
}

// Closing can fail in two ways, by a declined question and by a stop that is not confirmed. Both
// give false and keep the page open, but only the second one shows an error.
TEST_F(RemoteLiveModelTest, EndingAsksAndAnUnconfirmedStopKeepsThePage) {
    openOnSession(hostSession());
    services.stopConfirmed = false;
    QCoro::Task<bool> closing = page.requestClose();
    // The page counts as ended while the question is still open, and goes back to running when it
    // is declined.
    EXPECT_TRUE(page.ended());
    page.answerConfirm(false);
    EXPECT_FALSE(awaitTask(std::move(closing)));
    EXPECT_FALSE(page.ended());
    closing = page.requestClose();
    page.answerConfirm(true);
    EXPECT_FALSE(awaitTask(std::move(closing)));
    ASSERT_EQ(errorSpy.size(), 1);
    EXPECT_TRUE(closedSpy.isEmpty());
    services.stopConfirmed = true;
    // The same page can ask again after a failed attempt; with the stop confirmed, this third
    // request closes it and emits the only pageClosed.
    closing = page.requestClose();
    page.answerConfirm(true);
    EXPECT_TRUE(awaitTask(std::move(closing)));
    EXPECT_EQ(closedSpy.size(), 1);
}

} // namespace
