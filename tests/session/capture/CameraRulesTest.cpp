/*
 * Tests the camera rules that need no open camera: picture sizes, the choice of a default camera,
 * the mapping of failures to codes and statuses, the reading of capture results and the synthetic
 * camera option. The tests share no state. Most run a table of inputs through a static function
 * and compare the result, so a new rule is usually covered by adding a row.
 */
#include "artifacts/CaptureResult.h"
#include "channel/MethodChannel.h"
#include "core/ConsoleLog.h"
#include "core/wire/FormatError.h"
#include "session/capture/CameraService.h"
#include "session/capture/CaptureEngineError.h"
#include "session/capture/CaptureErrors.h"
#include "session/media/CaptureSizes.h"
#include "session/media/MediaDevices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using CaptureSizes::fitVideoSize;

// A size is scaled by the tighter of its limits, keeping its shape, and then cut down to even
// numbers, with 2 as the smallest side.
TEST(CaptureSizesTest, FitsBoxesAndPixelLimits) {
    struct Case {
        int width, height, maxWidth, maxHeight;
        std::optional<qint64> maxPixels;
        QSize expected;
    };
    // 1366×768 is bound by its width: 1280/1366 is about 0.937, which makes the height 719.65 and,
    // cut to an even number, 718. With a limit of 33,000,000 pixels, 8000×6000 shrinks by the
    // square root of 33/48, about 0.829, to 6633×4974 and so 6632×4974. A zero or negative side
    // gives 0×0 instead of an error.
    const Case cases[] = {
        {1366, 768, 1280, 720, {}, {1280, 718}},    {0, 720, 1280, 720, {}, {0, 0}},
        {1280, -1, 1280, 720, {}, {0, 0}},          {3, 3, 1, 1, {}, {2, 2}},
        {640, 480, 1920, 1080, {}, {640, 480}}, // never scaled up
        {1921, 1081, 1921, 1081, {}, {1920, 1080}}, {8000, 6000, 8000, 6000, 33'000'000, {6632, 4974}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitVideoSize(c.width, c.height, c.maxWidth, c.maxHeight, c.maxPixels), c.expected)
            << c.width << "x" << c.height;
}

// High photos keep the camera's full size in these rows, while high video is held to 1920×1080.
// Standard video is held to 1280×720.
TEST(CaptureSizesTest, PhotoAndVideoSizesPerCamera) {
    struct Case {
        QSize camera, highPhoto, standardPhoto, highVideo, standardVideo;
    };
    // The 4:3 camera shows that the limits differ: its standard photo is 1920×1440, bound by width
    // alone, but its high video is 1440×1080, bound by height (3072 to 1080). The 1920×1080 camera
    // shows that a standard photo drops to 1280×720 where 1920 would not make it smaller than the
    // high one.
    const Case cases[] = {
        {{3840, 2160}, {3840, 2160}, {1920, 1080}, {1920, 1080}, {1280, 720}},
        {{1920, 1080}, {1920, 1080}, {1280, 720}, {1920, 1080}, {1280, 720}},
        {{1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}},
        {{640, 480}, {640, 480}, {640, 480}, {640, 480}, {640, 480}},
        {{4096, 3072}, {4096, 3072}, {1920, 1440}, {1440, 1080}, {960, 720}},
    };
    for (const auto& c : cases) {
        const int w = c.camera.width(), h = c.camera.height();
        EXPECT_EQ(CaptureSizes::photoSize(w, h, CaptureQuality::high), c.highPhoto) << w;
        EXPECT_EQ(CaptureSizes::photoSize(w, h, CaptureQuality::standard), c.standardPhoto) << w;
        EXPECT_EQ(CaptureSizes::videoSize(w, h, CaptureQuality::high), c.highVideo) << w;
        EXPECT_EQ(CaptureSizes::videoSize(w, h, CaptureQuality::standard), c.standardVideo) << w;
    }
}

TEST(CameraChoiceTest, DefaultThenIntegratedThenNonIr) {
    // The id and the device id are the same here, so a row can name its expected camera by one
    // letter.
    const auto camera = [](const char* deviceId, const char* label) {
        return CameraDevice{QString::fromLatin1(deviceId), QString::fromLatin1(deviceId),
                            QString::fromLatin1(label)};
    };
    struct Case {
        QList<CameraDevice> cameras;
        std::optional<QString> defaultId;
        const char* expected;
    };
    // A default that is present wins. One that is no longer listed, like "gone", is passed over
    // and the integrated camera is taken. Infrared cameras are skipped even when integrated,
    // unless there is nothing else, in which case the first is used.
    const Case cases[] = {
        {{camera("a", "USB Cam"), camera("b", "Integrated Camera")}, QStringLiteral("a"), "a"},
        {{camera("a", "USB Cam"), camera("b", "Integrated Camera")}, QStringLiteral("gone"), "b"},
        {{camera("a", "Integrated IR Camera"), camera("b", "USB Cam")}, {}, "b"},
        {{camera("a", "First Cam"), camera("b", "USB Cam")}, {}, "b"}, // "first" holds "ir"
        {{camera("a", "IR one"), camera("b", "ir two")}, {}, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraService::chooseCamera(c.cameras, c.defaultId).deviceId, QLatin1String(c.expected));
}

// Two steps are checked together: cameraFailureCode() finds a code, and
// apiErrorFromCameraFailure() turns the failure into the error sent to the peer.
TEST(CameraFailureTest, MapsErrorsToStableCodesAndStatuses) {
    struct Case {
        std::exception_ptr error;
        const char* code;
        int status;
    };
    // A platform error is recognised by its code (NotReadableError) or by words in its message,
    // whatever their case ("Device is BUSY"). What matches nothing, a timeout included, becomes
    // camera-unavailable with 422.
    const Case cases[] = {
        {std::make_exception_ptr(CaptureFailure(QStringLiteral("unsupported-camera-profile"))),
         "unsupported-camera-profile", 422},
        {std::make_exception_ptr(CaptureFailure(QStringLiteral("not-a-code"))), "not-a-code", 422},
        {std::make_exception_ptr(PlatformException(QStringLiteral("NotReadableError"), QStringLiteral("x"))),
         "camera-in-use", 409},
        {std::make_exception_ptr(PlatformException(QStringLiteral("E"), QStringLiteral("Device is BUSY"))),
         "camera-in-use", 409},
        {std::make_exception_ptr(PlatformException(QStringLiteral("E"), QStringLiteral("No Permission"))),
         "camera-permission-denied", 403},
        {std::make_exception_ptr(PlatformException(QStringLiteral("NotFoundError"), QString())),
         "camera-unavailable", 422},
        {std::make_exception_ptr(CaptureTimeout(QStringLiteral("slow"))), "camera-unavailable", 422},
        // The engine's own failures read as the camera's errors do, by the words of their text.
        {std::make_exception_ptr(CaptureEngineError(CaptureEngineError::Reason::captureFailed,
                                                    QStringLiteral("Photo failed: Permission denied"))),
         "camera-permission-denied", 403},
        {std::make_exception_ptr(CaptureEngineError(CaptureEngineError::Reason::unknownHandle,
                                                    QStringLiteral("Unknown capture handle"))),
         "camera-unavailable", 422},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraService::cameraFailureCode(c.error), QLatin1String(c.code));
        const ApiError api = CameraService::apiErrorFromCameraFailure(c.error);
        EXPECT_EQ(api.status(), c.status) << c.code;
        // The two steps differ for a code that is not known: the first passes "not-a-code"
        // through, but the peer gets camera-unavailable, so that just known codes reach it.
        EXPECT_EQ(api.code(), QString::fromLatin1(c.code) == QStringLiteral("not-a-code")
                                  ? QStringLiteral("camera-unavailable")
                                  : QString::fromLatin1(c.code));
    }
}

TEST(CameraFailureTest, BothFailuresReadAsTheirTextForms) {
    struct Case {
        std::exception_ptr error;
        const char* text;
    };
    // The last row converts a capture failure to an API error first: the opening words change, the
    // code in brackets stays.
    const Case cases[] = {
        {std::make_exception_ptr(CaptureFailure(QStringLiteral("camera-in-use"))),
         "Webcam capture failure (camera-in-use)"},
        {std::make_exception_ptr(ApiError(404, QStringLiteral("session-not-found"))),
         "Webcam protocol failure (session-not-found)"},
        {std::make_exception_ptr(CameraService::apiErrorFromCameraFailure(
             std::make_exception_ptr(CaptureFailure(QStringLiteral("unsupported-camera-profile"))))),
         "Webcam protocol failure (unsupported-camera-profile)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorText(c.error), QString::fromLatin1(c.text));
}

// A map with the fields these tests need to be accepted. The tests copy it and change one thing,
// so a refusal can be traced to that change.
QCborMap validResult() {
    return QCborMap{{QStringLiteral("path"), QStringLiteral("/tmp/a.jpg")},
                    {QStringLiteral("width"), 640},
                    {QStringLiteral("height"), 480},
                    {QStringLiteral("sizeBytes"), 1234},
                    {QStringLiteral("sha256"), QString(64, QLatin1Char('a'))}};
}

TEST(CaptureResultTest, ReadsValidMapsAndRefusesBrokenOnes) {
    QCborMap withPoster = validResult();
    withPoster.insert(QStringLiteral("durationMs"), 5000);
    withPoster.insert(QStringLiteral("frames"), 150);
    // A poster is a nested result read by the same rules; it needs no duration or frame count of
    // its own.
    withPoster.insert(QStringLiteral("poster"), validResult());
    const CaptureResult read = CaptureResult::parse(withPoster);
    EXPECT_EQ(read.durationMs, 5000);
    ASSERT_TRUE(read.poster);
    EXPECT_EQ(read.poster->width, 640);

    // A poster that is not a map is dropped and the rest is still read. A poster that is a map but
    // broken, as in badPoster below, makes the whole result fail.
    QCborMap textPoster = validResult();
    textPoster.insert(QStringLiteral("poster"), QStringLiteral("nope"));
    EXPECT_FALSE(CaptureResult::parse(textPoster).poster);

    const auto broken = [](const char* key, const QCborValue& value) {
        QCborMap map = validResult();
        // insert() replaces the value of a key that is already there, so the valid value does not
        // remain beside the broken one.
        map.insert(QLatin1String(key), value);
        return map;
    };
    QCborMap badPoster = validResult();
    badPoster.insert(QStringLiteral("poster"), broken("width", 0));
    // The hash must be 64 lowercase hex digits: the same length in capitals fails, and so do 63
    // digits. Numbers given as text are refused, not converted. fps may be absent, as in
    // validResult(), but has to be a number when present.
    const QCborMap cases[] = {
        broken("sha256", QString(64, QLatin1Char('A'))),
        broken("sha256", QString(63, QLatin1Char('a'))),
        broken("width", 0),
        broken("height", QStringLiteral("480")),
        broken("fps", QStringLiteral("30")),
        broken("path", 5),
        badPoster,
    };
    for (const auto& map : cases)
        EXPECT_THROW(CaptureResult::parse(map), FormatError)
            << QCborValue(map).toDiagnosticNotation().toStdString();
}

TEST(SyntheticCameraOptionTest, CountFromTheCommandLine) {
    struct Case {
        QStringList arguments;
        std::optional<int> count;
    };
    // The bare option means one camera, and 0 is a real count, distinct from nullopt for no usable
    // option. A count of 33 is out of range and yields nullopt, not a capped number. The name must
    // match exactly, so "--synthetic-cameras" is ignored, and when the option is repeated the last
    // one decides: 2, then bare, gives 1.
    const Case cases[] = {
        {{}, std::nullopt},
        {{QStringLiteral("-v")}, std::nullopt},
        {{QStringLiteral("--synthetic-camera")}, 1},
        {{QStringLiteral("--synthetic-camera=3")}, 3},
        {{QStringLiteral("--synthetic-camera=0")}, 0},
        {{QStringLiteral("--synthetic-camera=33")}, std::nullopt},
        {{QStringLiteral("--synthetic-camera=two")}, std::nullopt},
        {{QStringLiteral("--synthetic-cameras")}, std::nullopt},
        {{QStringLiteral("--synthetic-camera=2"), QStringLiteral("--synthetic-camera")}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaDevices::syntheticCameraOption(c.arguments), c.count)
            << c.arguments.join(u' ').toStdString();
}

} // namespace
