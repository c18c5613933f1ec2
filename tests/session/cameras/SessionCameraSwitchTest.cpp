/*
 * Exercises the switch of a running session from one camera to another, including the way back
 * when the new camera fails. selectSessionCamera() works on a shared SessionCameraRuntime whose
 * clock, preview check, publishing and session end are replaced by lambdas that record into the
 * fixture. A switch closes the old capture, opens the new one, has its preview confirmed and then
 * publishes the change. On failure the previous camera is reopened and checked in the same way,
 * and the session is ended if that fails as well.
 */
#include "core/wire/ApiError.h"
#include "core/wire/WireIds.h"
#include "session/cameras/CameraDescriptors.h"
#include "session/cameras/CameraSwitch.h"
#include "session/capture/GStreamerCaptureEngine.h"
#include "session/media/MediaDevices.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Stands in for the live sender's check: the new camera must deliver frames, unless the test wants
// the check to fail.
QCoro::Task<void> confirmFrames(CameraService::HandlePtr handle, bool fail) {
    // Thrown inside a coroutine, the exception is kept in the task and reaches the caller when it
    // awaits it.
    if (fail)
        throw std::runtime_error("The replacement camera preview did not encode frames");
    // Frames that arrived before the check do not count: with 5 received so far, the sixth is
    // needed. The handle is a by-value parameter, so the coroutine's frame keeps it across the
    // suspensions below.
    const qint64 before = handle->track->framesReceived();
    // Waits at most 100 times 20 ms, about two seconds, and leaves as soon as a newer frame is in.
    for (int i = 0; i < 100 && handle->track->framesReceived() <= before; ++i)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    // The loop ends on success and on running out of tries alike, so the count is compared once
    // more to tell them apart.
    if (handle->track->framesReceived() <= before)
        throw std::runtime_error("The replacement camera delivered no frames");
}

// A host session's camera state over three real synthetic cameras (1280×720, 1920×1080,
// 640×480), with the first one open, as a host session sets it up when it accepts a controller.
class SessionCameraSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        // The count has to be set before the listing below, which is where the cameras are found.
        MediaDevices::setSyntheticCameraCount(3);
        ASSERT_TRUE(dir.isValid());
        const QList<CameraDevice> cameras = awaitTask(service.listCameras());
        ASSERT_EQ(cameras.size(), 3);
        runtime->cameraService = &service;
        // The first camera must be open before the descriptors are built, because they take the
        // capabilities of the open capture.
        runtime->capture = awaitTask(service.openCamera(cameras[0].id));
        for (const CameraDevice& camera : cameras) {
            // The controller's side knows a camera by this random public id, not by the service's
            // own id. listingIds translates back, for example from ids[1] to the id that
            // openCamera() accepts. ids and descriptors are filled in step, so one index names the
            // same camera in both.
            const QString publicId = newOpaqueId();
            ids.append(publicId);
            runtime->listingIds.insert(publicId, camera.id);
            runtime->descriptors.append(buildCameraDescriptor(camera, runtime->capture->capabilities,
                                                              publicId, camera.id == cameras[0].id));
        }
        runtime->selectedCameraId = ids[0];
        runtime->selectedCameraName = runtime->descriptors[0].name;
        // Time stands still unless a test moves now, so the rate limit can be tested without
        // waiting.
        runtime->clock = [this] { return now; };
        // Runs for a newly opened camera and again for a restored one, so the order of verified
        // shows the path a switch took.
        runtime->verifyReplacementPreview = [this](CameraService::HandlePtr handle) {
            verified.append(handle->deviceId);
            // Set before the frames are awaited, so the session is already closed when the switch
            // resumes after the check.
            runtime->closed = endDuringCheck;
            return confirmFrames(handle, unconfirmed.contains(handle->deviceId));
        };
        runtime->publishChange = [this](const CameraSwitchChange& change) { published.append(change); };
        runtime->endSessionWithError = [this](const QString& code) { endedWith.append(code); };
    }

    void TearDown() override {
        // The service is disposed while the synthetic cameras still exist; dropping the count
        // first would look like an unplugged camera.
        awaitTask(service.disposeCameraService());
        MediaDevices::setSyntheticCameraCount(0);
    }

    // For switches that must succeed: a refusal leaves as an exception and fails the test.
    void select(int index) { awaitTask(selectSessionCamera(runtime, ids[index], peer)); }

    // The status and code the switch refuses with, or (0, "") when it succeeds.
    std::pair<int, QString> refusalOf(const QString& publicId) {
        // Just ApiError is turned into a pair. Another exception type, such as a raw runtime_error
        // from the preview check, would escape and fail the test.
        try {
            awaitTask(selectSessionCamera(runtime, publicId, peer));
        } catch (const ApiError& error) {
            return {error.status(), error.code()};
        }
        return {0, QString()};
    }

    // Public, so that the table of refusals can set them up case by case.
public:
    // Members are destroyed in reverse order, so the folder and the engine outlive the service,
    // and the service outlives this fixture's reference to the runtime, which holds a plain
    // pointer to it.
    QTemporaryDir dir;
    GStreamerCaptureEngine engine;
    CameraService service{engine, dir.path()};
    std::shared_ptr<SessionCameraRuntime> runtime = std::make_shared<SessionCameraRuntime>();
    // A default peer may select cameras; the refusal table switches that permission off where
    // needed.
    FavoriteDevice peer;
    QStringList ids;
    // Milliseconds. The tests move it forward by hand.
    qint64 now = 1'000'000;
    QStringList unconfirmed;     // cameras whose preview check fails
    bool endDuringCheck = false; // the session ends while the new preview is checked
    QStringList verified;
    QList<CameraSwitchChange> published;
    // Codes passed to endSessionWithError, in order; empty as long as the session survives.
    QStringList endedWith;
};

} // namespace

TEST_F(SessionCameraSwitch, SwitchesAndPublishes) {
    // Kept because the switch replaces runtime->capture, and the old handle must still be there to
    // be seen closed.
    const CameraService::HandlePtr first = runtime->capture;
    // Copies, not references, since the switch rewrites the list they are compared with.
    const CameraDescriptor firstDescriptor = runtime->descriptors[0];
    const CameraDescriptor thirdDescriptor = runtime->descriptors[2];
    select(1);

    EXPECT_TRUE(first->closed);
    ASSERT_TRUE(runtime->capture);
    // Runtime and service must agree on the open capture, or later photo and recording calls would
    // use a closed handle.
    EXPECT_EQ(runtime->capture, service.openCapture());
    EXPECT_EQ(runtime->capture->deviceId, QStringLiteral("synthetic-2"));
    // A single entry means that the new camera was checked once and no restore took place.
    EXPECT_EQ(verified, QStringList{QStringLiteral("synthetic-2")});
    EXPECT_EQ(runtime->selectedCameraId, ids[1]);
    EXPECT_EQ(runtime->selectedCameraName, QStringLiteral("Synthetic camera 2"));
    // The session's preview (1280×720 at 30 fps by default) applied to the 1920×1080 camera.
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0],
              (CameraSwitchChange{ids[1], QStringLiteral("Synthetic camera 2"), 1280, 720, 30}));
    EXPECT_TRUE(endedWith.isEmpty());

    // The selected camera's entry now describes it in full; the others stay as they were.
    const CameraDescriptor& selected = runtime->descriptors[1];
    EXPECT_EQ(selected.id, ids[1]);
    EXPECT_EQ(selected.profiles, (QList<CameraProfile>{{1920, 1080, 30}}));
    // At 1920×1080 the standard and high photo sizes differ, so both qualities are offered.
    EXPECT_EQ(selected.photoQualities.size(), 2);
    EXPECT_EQ(runtime->descriptors[0], firstDescriptor);
    EXPECT_EQ(runtime->descriptors[2], thirdDescriptor);
}

TEST_F(SessionCameraSwitch, PreviewPreferenceShapesTheNewCamera) {
    // The limits have the camera's 16:9 shape: 1920×1080 shrinks by three to exactly 640×360, with
    // no side left short.
    runtime->preview.maxWidth = 640;
    runtime->preview.maxHeight = 360;
    runtime->preview.frameRate = WebcamFrameRate::fps15;
    select(1);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0].previewWidth, 640);
    EXPECT_EQ(published[0].previewHeight, 360);
    EXPECT_EQ(published[0].previewFps, 15);
}

// The table also fixes the order of the checks: permission (403), session state (409), camera id
// (422), then the rate limit (429). Cases that break two rules at once prove it, such as an
// unknown id during a recording, which must give 409 and not 422. Changing the order in the switch
// would alter the code the controller gets.
TEST_F(SessionCameraSwitch, RefusalsComeBeforeAnyChange) {
    struct Case {
        const char* what;
        // Gets the fixture as a parameter, so the lambdas in the table need no captures.
        std::function<void(SessionCameraSwitch&)> set;
        int index; // -1: an id the session does not list
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"peer may not select", [](SessionCameraSwitch& t) { t.peer.allowSelectWebcam = false; }, 1, 403,
         "select-webcam-not-allowed"},
        {"permission before state",
         [](SessionCameraSwitch& t) {
             t.peer.allowSelectWebcam = false;
             t.runtime->recordingState = WebcamRecordingState::recording;
         },
         -1, 403, "select-webcam-not-allowed"},
        {"recording starting",
         [](SessionCameraSwitch& t) { t.runtime->recordingState = WebcamRecordingState::starting; }, 1, 409,
         "invalid-session-state"},
        {"capture under way", [](SessionCameraSwitch& t) { t.runtime->artifactCaptureRunning = true; }, 1,
         409, "invalid-session-state"},
        {"state before the id",
         [](SessionCameraSwitch& t) { t.runtime->recordingState = WebcamRecordingState::encoderFinalizing; },
         -1, 409, "invalid-session-state"},
        {"unknown id", [](SessionCameraSwitch&) {}, -1, 422, "camera-unavailable"},
        {"described but not listed", [](SessionCameraSwitch& t) { t.runtime->listingIds.remove(t.ids[1]); },
         1, 422, "camera-unavailable"},
        {"id before the rate limit", [](SessionCameraSwitch& t) { t.runtime->lastSwitchAt = t.now; }, -1, 422,
         "camera-unavailable"},
        {"a switch a moment ago", [](SessionCameraSwitch& t) { t.runtime->lastSwitchAt = t.now - 10; }, 1,
         429, "rate-limited"},
    };
    const CameraService::HandlePtr open = runtime->capture;
    for (const Case& c : cases) {
        // Puts back what an earlier case changed, so that each refusal has just the cause its own
        // case sets.
        peer = FavoriteDevice();
        runtime->recordingState = WebcamRecordingState::idle;
        runtime->artifactCaptureRunning = false;
        runtime->lastSwitchAt.reset();
        // One case removes an entry from the listing, so the whole map is saved here and put back
        // after the check.
        const QMap<QString, QString> listing = runtime->listingIds;
        c.set(*this);
        // Read after set(), because some cases set the time themselves. A refusal must leave it
        // alone, or refused requests would keep pushing the next allowed switch away.
        const std::optional<qint64> lastSwitch = runtime->lastSwitchAt;
        const QString id = c.index < 0 ? newOpaqueId() : ids[c.index];
        EXPECT_EQ(refusalOf(id), std::make_pair(c.status, QString::fromLatin1(c.code))) << c.what;
        EXPECT_EQ(runtime->lastSwitchAt, lastSwitch) << c.what;
        runtime->listingIds = listing;
    }
    // Checked once after the loop: a single case that touched the camera, the selection or the
    // records would show here.
    EXPECT_EQ(runtime->capture, open);
    EXPECT_FALSE(open->closed);
    EXPECT_EQ(runtime->selectedCameraId, ids[0]);
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(verified.isEmpty());
}

TEST_F(SessionCameraSwitch, SameCameraChangesNothingAndIsNotRateLimited) {
    const CameraService::HandlePtr open = runtime->capture;
    // Ten milliseconds since the last switch would refuse a different camera with 429. Choosing
    // the open one returns before that limit and leaves the time as it was.
    runtime->lastSwitchAt = now - 10;
    select(0);
    EXPECT_EQ(runtime->capture, open);
    EXPECT_FALSE(open->closed);
    EXPECT_EQ(runtime->lastSwitchAt, now - 10);
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(SessionCameraSwitch, FiveSecondsBetweenSwitches) {
    select(1);
    // The first switch is at 1,000,000, so this try at 1,004,900 is 100 ms early.
    now += 4900;
    EXPECT_EQ(refusalOf(ids[2]), std::make_pair(429, QStringLiteral("rate-limited")));
    EXPECT_EQ(runtime->selectedCameraId, ids[1]);
    // Now 1,005,000: exactly 5000 ms is enough. It also shows that the refused try did not restart
    // the interval, which would have ended at 1,009,900.
    now += 100;
    select(2);
    EXPECT_EQ(runtime->selectedCameraId, ids[2]);
    EXPECT_EQ(runtime->capture->deviceId, QStringLiteral("synthetic-3"));
    EXPECT_EQ(published.size(), 2);
}

TEST_F(SessionCameraSwitch, CameraThatFailsToOpenRestoresThePrevious) {
    // The third camera is unplugged after the session listed it.
    MediaDevices::setSyntheticCameraCount(2);
    const CameraService::HandlePtr first = runtime->capture;
    EXPECT_EQ(refusalOf(ids[2]), std::make_pair(422, QStringLiteral("camera-unavailable")));

    ASSERT_TRUE(runtime->capture);
    // The service holds one camera at a time, so the first had to be closed before the third was
    // tried. Coming back therefore means a new handle, not the old one revived.
    EXPECT_NE(runtime->capture, first);
    EXPECT_TRUE(first->closed);
    EXPECT_FALSE(runtime->capture->closed);
    EXPECT_EQ(runtime->capture, service.openCapture());
    EXPECT_EQ(runtime->capture->deviceId, QStringLiteral("synthetic-1"));
    // The third camera never opened, so there was no preview of it to check; the restored one is
    // checked.
    EXPECT_EQ(verified, QStringList{QStringLiteral("synthetic-1")});
    EXPECT_EQ(runtime->selectedCameraId, ids[0]);
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(endedWith.isEmpty());
    // The failed attempt counts toward the rate limit.
    EXPECT_EQ(runtime->lastSwitchAt, now);
}

TEST_F(SessionCameraSwitch, PreviewThatDoesNotConfirmRestoresThePrevious) {
    unconfirmed = QStringList{QStringLiteral("synthetic-2")};
    EXPECT_EQ(refusalOf(ids[1]), std::make_pair(422, QStringLiteral("camera-unavailable")));
    // The new camera opened, failed its check and was closed again; the previous one came back.
    EXPECT_EQ(verified, (QStringList{QStringLiteral("synthetic-2"), QStringLiteral("synthetic-1")}));
    // The restored capture must be the service's open one, with no trace of the rejected camera in
    // the selection.
    ASSERT_TRUE(runtime->capture);
    EXPECT_EQ(runtime->capture, service.openCapture());
    EXPECT_EQ(runtime->capture->deviceId, QStringLiteral("synthetic-1"));
    EXPECT_EQ(runtime->selectedCameraId, ids[0]);
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(endedWith.isEmpty());
}

TEST_F(SessionCameraSwitch, SessionEndsWhenThePreviousPreviewCannotComeBack) {
    // Both previews fail: first the new camera's, then that of the restored one, which leaves the
    // session without a confirmed picture.
    unconfirmed = QStringList{QStringLiteral("synthetic-2"), QStringLiteral("synthetic-1")};
    // The controller still gets the ordinary 422; the end of the session is reported separately
    // through endSessionWithError.
    EXPECT_EQ(refusalOf(ids[1]), std::make_pair(422, QStringLiteral("camera-unavailable")));
    EXPECT_EQ(endedWith, QStringList{QStringLiteral("camera-unavailable")});
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(SessionCameraSwitch, SessionEndsWhenThePreviousCameraCannotComeBack) {
    // Every camera is gone: neither the new nor the previous one opens.
    MediaDevices::setSyntheticCameraCount(0);
    EXPECT_EQ(refusalOf(ids[1]), std::make_pair(422, QStringLiteral("camera-unavailable")));
    EXPECT_EQ(endedWith, QStringList{QStringLiteral("camera-unavailable")});
    // Unlike a failed preview check, no camera could be opened here, so the service is left with
    // none.
    EXPECT_EQ(service.openCapture(), nullptr);
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(SessionCameraSwitch, SessionThatEndsDuringTheSwitchStopsIt) {
    // The check itself passes, since unconfirmed is empty. The 404 comes from the closed flag the
    // switch finds once the check returns.
    endDuringCheck = true;
    EXPECT_EQ(refusalOf(ids[1]), std::make_pair(404, QStringLiteral("session-not-found")));
    // Nothing is published or restored for a session that is gone, and it is not ended twice.
    EXPECT_EQ(verified, QStringList{QStringLiteral("synthetic-2")});
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(endedWith.isEmpty());
    // The selection is written after the check, so a switch stopped at that point leaves the old
    // id in place.
    EXPECT_EQ(runtime->selectedCameraId, ids[0]);
}
