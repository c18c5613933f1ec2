/*
 * Drives CameraService against the GStreamer engine with three synthetic cameras: listing,
 * opening, preview, photos, recording, unplugging and closing. A camera is opened with an id from
 * the latest listing, and the handle that comes back is passed to later calls until it is closed.
 * The service reports what happens as events, which the fixture collects in order. The last two
 * tests put a GatedCaptureEngine in front of the engine to hold back chosen calls, and so reach
 * timeouts and an engine that goes away midway.
 */
#include "session/capture/CameraService.h"

#include "GatedCaptureEngine.h"
#include "session/capture/CaptureErrors.h"
#include "session/capture/GStreamerCaptureEngine.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Call = GatedCaptureEngine::Call;

class CameraServiceLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set anew for each test, so a count lowered by the unplugging test does not carry over to
        // the next one.
        MediaDevices::setSyntheticCameraCount(3);
        ASSERT_TRUE(dir.isValid());
        QObject::connect(&service, &CameraService::captureEvent, [this](const CaptureEvent& event) {
            events.append(event.type);
            // Error codes are kept apart from the event types, so a test can count failures
            // without filtering the list.
            if (event.type == WebcamCaptureEventType::error)
                errorCodes.append(event.code);
        });
    }

    // Makes a new listing at each call, so a camera returned earlier can no longer be opened by
    // its id. The device id, such as "synthetic-2", stays the same and is what the search goes by.
    CameraDevice synthetic(int index) {
        const auto cameras = awaitTask(service.listCameras());
        for (const auto& camera : cameras)
            if (camera.deviceId == QStringLiteral("synthetic-%1").arg(index))
                return camera;
        ADD_FAILURE() << "no synthetic camera " << index;
        return {};
    }

    QTemporaryDir dir;
    // Declared before the service that is built from it, and therefore destroyed after it.
    GStreamerCaptureEngine engine;
    CameraService service{engine, dir.path()};
    QList<WebcamCaptureEventType> events;
    QStringList errorCodes;
};

TEST_F(CameraServiceLiveTest, OpensWithCapabilitiesAndRefusesSecondOpen) {
    const CameraDevice camera = synthetic(2);
    auto handle = awaitTask(service.openCamera(camera.id));
    EXPECT_EQ(handle->deviceId, QStringLiteral("synthetic-2"));
    EXPECT_EQ(handle->capabilities.width, 1920);
    EXPECT_EQ(handle->capabilities.height, 1080);
    EXPECT_EQ(handle->capabilities.fps, 30);
    EXPECT_EQ(handle->capabilities.photoQualities, (QList{CaptureQuality::standard, CaptureQuality::high}));
    // The preview starts at 1280×720 although the camera delivers 1920×1080; the capabilities
    // above keep the full size.
    EXPECT_EQ(handle->previewWidth, 1280);
    EXPECT_EQ(handle->previewHeight, 720);
    EXPECT_GT(handle->renderer->framesRendered(), 0);
    EXPECT_EQ(events, QList{WebcamCaptureEventType::opened});

    try {
        awaitTask(service.openCamera(camera.id));
        FAIL() << "a second camera opened";
    } catch (const CaptureStateError& error) {
        // The message is compared because CaptureStateError also stands for other refusals, such
        // as a stale id or a closed handle.
        EXPECT_STREQ(error.what(), "A camera is already open");
    }

    // The arguments are rate, height and width, in that order, while the returned size has the
    // width first.
    const QSize preview = awaitTask(service.setCapturePreviewProfile(handle, 15, 360, 640));
    EXPECT_EQ(preview, QSize(640, 360));
    const qint64 renderedBefore = handle->renderer->framesRendered();
    // The renderer is polled because its width may change later than the call returns, once a
    // frame of the new size is drawn.
    EXPECT_TRUE(waitUntil([&] { return handle->renderer->videoWidth() == 640; }))
        << handle->renderer->videoWidth() << " " << renderedBefore << " "
        << handle->renderer->framesRendered();
    EXPECT_EQ(handle->previewFps, 15);

    awaitTask(service.closeCamera(handle));
    EXPECT_TRUE(handle->closed);
    EXPECT_EQ(service.openCapture(), nullptr);
    EXPECT_EQ(events.back(), WebcamCaptureEventType::closed);
    try {
        // The handle object outlives the close, so the service has to check its state and not just
        // that it exists.
        awaitTask(service.capturePhoto(handle, CaptureQuality::standard));
        FAIL() << "a closed handle took a photo";
    } catch (const CaptureStateError& error) {
        EXPECT_STREQ(error.what(), "The capture handle is closed");
    }
}

TEST_F(CameraServiceLiveTest, StaleOrUnknownCameraIdIsUnavailable) {
    const CameraDevice camera = synthetic(1);
    synthetic(1); // a new listing makes the old ids stale
    try {
        awaitTask(service.openCamera(camera.id));
        FAIL() << "opened a stale id";
    } catch (const CaptureStateError& error) {
        EXPECT_STREQ(error.what(), "The selected camera is unavailable");
    }
}

TEST_F(CameraServiceLiveTest, PhotoAndRecordingThroughTheEngine) {
    auto handle = awaitTask(service.openCamera(synthetic(1).id));
    // At 1280×720 a high photo would be no larger than a standard one, so standard alone is
    // offered, and asking for high is refused below.
    EXPECT_EQ(handle->capabilities.photoQualities, QList{CaptureQuality::standard});

    const CaptureResult photo = awaitTask(service.capturePhoto(handle, CaptureQuality::standard));
    EXPECT_TRUE(photo.path.startsWith(dir.path()));
    EXPECT_TRUE(photo.path.endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(QSize(photo.width, photo.height), QSize(1280, 720));
    // The reported size must match the file on disk, which also shows that the photo was
    // completely written when the call returned.
    EXPECT_EQ(QFileInfo(photo.path).size(), photo.sizeBytes);
    EXPECT_THROW(awaitTask(service.capturePhoto(handle, CaptureQuality::high)), CaptureStateError);

    awaitTask(service.startCaptureRecording(handle, CaptureQuality::standard));
    EXPECT_TRUE(handle->recording);
    try {
        awaitTask(service.capturePhoto(handle, CaptureQuality::standard));
        FAIL() << "photo while recording";
    } catch (const CaptureStateError& error) {
        EXPECT_STREQ(error.what(), "Photos cannot be taken while recording");
    }
    // The condition is never true, so this simply lets a second pass. That leaves a margin over
    // the 500 ms expected of the recording, which may start a little late.
    waitUntil([] { return false; }, 1000);
    const CaptureResult video = awaitTask(service.stopCaptureRecording(handle));
    EXPECT_FALSE(handle->recording);
    EXPECT_TRUE(video.path.endsWith(QStringLiteral(".mp4")));
    ASSERT_TRUE(video.durationMs);
    EXPECT_GT(*video.durationMs, 500);
    ASSERT_TRUE(video.poster);
    EXPECT_TRUE(video.poster->path.endsWith(QStringLiteral("_poster.jpg")));
    // Neither the photo nor the two refused calls add an event; the list holds just the opening
    // and the recording.
    EXPECT_EQ(events, (QList{WebcamCaptureEventType::opened, WebcamCaptureEventType::recordingStarted,
                             WebcamCaptureEventType::recordingStopped}));
    awaitTask(service.disposeCameraService());
}

TEST_F(CameraServiceLiveTest, CloseStopsARunningRecording) {
    auto handle = awaitTask(service.openCamera(synthetic(3).id));
    awaitTask(service.startCaptureRecording(handle, CaptureQuality::standard));
    waitUntil([] { return false; }, 300);
    awaitTask(service.closeCamera(handle));
    EXPECT_FALSE(handle->recording);
    // Closing stops the recording first, so its stop is reported before the close. Listeners can
    // rely on that order.
    EXPECT_EQ(events, (QList{WebcamCaptureEventType::opened, WebcamCaptureEventType::recordingStarted,
                             WebcamCaptureEventType::recordingStopped, WebcamCaptureEventType::closed}));
}

TEST_F(CameraServiceLiveTest, UnpluggedCameraRaisesDisconnectedOnce) {
    CameraService::Limits limits;
    // A short interval between checks, so that the missing camera is noticed within the test's
    // time.
    limits.monitorMs = 100;
    service.setLimits(limits);
    auto handle = awaitTask(service.openCamera(synthetic(3).id));
    // With two cameras left, "synthetic-3", the open one, is the one that disappears.
    MediaDevices::setSyntheticCameraCount(2);
    EXPECT_TRUE(waitUntil([&] { return !errorCodes.isEmpty(); }));
    // Leaves room for several more checks at 100 ms each; a loss reported at every check would add
    // further codes.
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(errorCodes, QStringList{QStringLiteral("camera-disconnected")});
    awaitTask(service.closeCamera(handle));
}

TEST_F(CameraServiceLiveTest, SlowEngineTimesOutThePhoto) {
    // An engine that does not answer photos for now, and passes everything else on.
    GatedCaptureEngine silent(engine);
    silent.holdCalls(Call::photo);
    // Declared after the gated engine it uses, so it is destroyed first.
    CameraService slow(silent, dir.path());
    CameraService::Limits limits;
    limits.photoMs = 300;
    slow.setLimits(limits);
    // Listed through this service and not through synthetic(), which would ask the fixture's own
    // service for the ids.
    const auto cameras = awaitTask(slow.listCameras());
    auto handle = awaitTask(slow.openCamera(cameras.back().id));
    EXPECT_THROW(awaitTask(slow.capturePhoto(handle, CaptureQuality::standard)), CaptureTimeout);
    // Closing must work although the engine still owes an answer to the photo call.
    awaitTask(slow.closeCamera(handle));
    // The late answer still reaches its waiting call, which then ends quietly.
    silent.releaseCalls(Call::photo);
    // Gives the late answer time to run while the service and the handle still exist.
    waitUntil([] { return false; }, 100);
}

TEST_F(CameraServiceLiveTest, AReleaseStillWaitingWhenTheEngineGoesNeverCallsItAgain) {
    // An engine that keeps the recording's stop unanswered, as when the program ends while a capture
    // is released.
    auto gating = std::make_unique<GatedCaptureEngine>(engine);
    gating->holdCalls(Call::stopRecording);
    // Kept outside the engine, so the names can still be read after the engine is destroyed.
    QStringList methods;
    gating->onCall = [&methods](Call call) { methods.append(GatedCaptureEngine::name(call)); };
    auto going = std::make_unique<CameraService>(*gating, dir.path());
    const auto cameras = awaitTask(going->listCameras());
    auto handle = awaitTask(going->openCamera(cameras.back().id));
    awaitTask(going->startCaptureRecording(handle, CaptureQuality::standard));
    // The close is started but not awaited, because it cannot finish while the stop of the
    // recording is held back.
    auto closing = going->closeCamera(handle);
    // The engine may be destroyed only once the close is really waiting inside the stop; earlier,
    // the test would not reach the case it is about.
    ASSERT_TRUE(waitUntil([&] { return gating->waiting(Call::stopRecording) == 1; }));
    // The engine goes first; the stop's caller hears that it is gone and the release goes on
    // without the engine.
    gating.reset();
    awaitTask(std::move(closing));
    EXPECT_TRUE(handle->closed);
    // After a stop, a close would normally go on to release the capture in the engine. Calling it
    // here would use a destroyed object.
    EXPECT_FALSE(methods.contains(GatedCaptureEngine::name(Call::release)))
        << methods.join(u',').toStdString();
    // The service goes after its engine here, so its destructor has to manage without one.
    going.reset();
}

} // namespace
