/*
 * Checks the reply a host gives when a paired device asks whether its camera can be used. Tests
 * set the synthetic camera count and the busy flag, then call preflight(), which builds the reply
 * from the peer's permissions, the host's device type and the capture engine. Results are compared
 * both as struct fields and as JSON, and a refusal shows as a thrown ApiError.
 */
#include "core/wire/ApiError.h"
#include "session/cameras/PreflightProbe.h"
#include "session/capture/GStreamerCaptureEngine.h"
#include "session/media/MediaDevices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class SessionCameraPreflight : public ::testing::Test {
protected:
    // The synthetic count is static, so it outlives the fixture and is put back to 0 for later
    // tests.
    void TearDown() override { MediaDevices::setSyntheticCameraCount(0); }

    PreflightReply preflight(const FavoriteDevice& peer, DeviceType type = DeviceType::windows) {
        // The lambda reads busy when it is called, so a test sets the flag before calling
        // preflight().
        PreflightSources sources{DeviceInfo{type, QStringLiteral("Linux")}, engine, [this] { return busy; }};
        return awaitTask(buildPreflightReply(peer, sources));
    }

    static FavoriteDevice peer() {
        FavoriteDevice device;
        device.id = QStringLiteral("pair-1");
        device.fingerprint = QString(40, QLatin1Char('a'));
        // One permission is off, so the JSON has a false to tell apart from the permissions that
        // are granted.
        device.allowTakePhotos = false;
        return device;
    }

    GStreamerCaptureEngine engine;
    bool busy = false;
};

} // namespace

TEST_F(SessionCameraPreflight, FindsTheSyntheticCameras) {
    MediaDevices::setSyntheticCameraCount(2);
    const PreflightReply reply = preflight(peer());
    EXPECT_EQ(reply.hasCamera, std::optional<bool>(true));
    EXPECT_FALSE(reply.busy);
    // The comparison is byte for byte, so reordering keys or adding spaces fails it too.
    EXPECT_EQ(reply.toJson(),
              QByteArray(R"({"protocolVersion":"V10","captureAvailable":true,"busy":false,"hasCamera":true,)"
                         R"("permissions":{"canView":true,"canTakePhotos":false,"canRecordVideo":true,)"
                         R"("canSelectWebcam":true},"supports":{"photo":true,"video":true},)"
                         R"("maxPreview":{"width":1920,"height":1080,"fps":30},)"
                         R"("limits":{"maxRecordingDurationMs":1800000,"maxPhotoBytes":33554432,)"
                         R"("maxVideoBytes":4294967296}})"));
}

TEST_F(SessionCameraPreflight, NoCameraAndBusy) {
    MediaDevices::setSyntheticCameraCount(0);
    busy = true;
    const PreflightReply reply = preflight(peer());
    EXPECT_EQ(reply.hasCamera, std::optional<bool>(false));
    EXPECT_TRUE(reply.busy);
    EXPECT_TRUE(reply.toJson().contains(R"("busy":true,"hasCamera":false,)"));
}

TEST_F(SessionCameraPreflight, PeerThatMayNotViewGetsNoCameraKey) {
    MediaDevices::setSyntheticCameraCount(1);
    FavoriteDevice device = peer();
    device.allowViewWebcam = false;
    const PreflightReply reply = preflight(device);
    // An empty optional differs from false: the peer is not told whether a camera exists.
    EXPECT_EQ(reply.hasCamera, std::nullopt);
    EXPECT_FALSE(reply.permissions.canView);
    EXPECT_FALSE(reply.toJson().contains("hasCamera"));
}

TEST_F(SessionCameraPreflight, OnlyDesktopsAnswer) {
    for (const DeviceType type : {DeviceType::android, DeviceType::ios}) {
        try {
            preflight(peer(), type);
            // ADD_FAILURE does not leave the test, so ios is still tried after a failure on
            // android.
            ADD_FAILURE() << "a preflight was answered on a device that is not a desktop";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.status(), 403);
            EXPECT_EQ(error.code(), QStringLiteral("capture-device-required"));
        }
    }
    EXPECT_TRUE(preflight(peer(), DeviceType::mac).captureAvailable);
}
