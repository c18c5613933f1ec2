/*
 * Tests the GStreamer capture engine directly through its typed methods, without named calls or
 * CBOR. A track id from an opened synthetic camera is exchanged for a handle, and that handle
 * leads to the profile, photos and recordings until it is released. Results come back as structs,
 * which are checked against the written files and, for video, against gst-discoverer-1.0. Errors
 * of the engine arrive as CaptureEngineError with a reason, whereas those of MediaDevices are
 * PlatformException with a code.
 */
#include "session/capture/GStreamerCaptureEngine.h"

#include "channel/MethodChannel.h"
#include "session/capture/CaptureEngineError.h"
#include "session/media/MediaDevices.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// What gst-discoverer-1.0 says about a file, or empty when it fails.
QString discover(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), path});
    process.waitForFinished(30000);
    // Both streams are joined so that a failed check can print the tool's error text along with
    // its facts.
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// The "Duration: H:MM:SS.fraction" line of the discoverer, in milliseconds; -1 without it.
qint64 discoveredDurationMs(const QString& facts) {
    static const QRegularExpression line(QStringLiteral("Duration: (\\d+):(\\d+):(\\d+\\.\\d+)"));
    const auto match = line.match(facts);
    if (!match.hasMatch())
        return -1;
    // Hours and minutes are whole numbers and the seconds a double: "0:01:02.250" gives (60 +
    // 62.25 - 60) * 1000 = 62250.
    return qRound64(
        (match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toDouble()) *
        1000);
}

class GStreamerCaptureEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Repeated for each test because the count belongs to MediaDevices, not to this fixture.
        MediaDevices::setSyntheticCameraCount(3);
        ASSERT_TRUE(dir.isValid());
    }

    std::shared_ptr<MediaStream> open(const QString& deviceId) {
        return awaitTask(MediaDevices::getUserMedia({deviceId, 3840, 2160, 30, true}));
    }

    QString attach(const std::shared_ptr<MediaStream>& stream) {
        // The engine gets only the track's id, not the stream, so the tests keep the stream in a
        // local variable while they use the handle.
        return awaitTask(engine.attach(stream->videoTracks().front()->id()));
    }

    QTemporaryDir dir;
    // Declared after the directory and so destroyed before it, while the output files still have a
    // place.
    GStreamerCaptureEngine engine;
};

TEST_F(GStreamerCaptureEngineTest, ListsSyntheticCamerasAfterRealOnes) {
    const auto devices = awaitTask(MediaDevices::enumerateDevices());
    ASSERT_GE(devices.size(), 3);
    const auto& last = devices.back();
    EXPECT_EQ(last.deviceId, QStringLiteral("synthetic-3"));
    EXPECT_EQ(last.kind, QStringLiteral("videoinput"));
    EXPECT_EQ(last.label, QStringLiteral("Synthetic camera 3"));
}

TEST_F(GStreamerCaptureEngineTest, UnknownDeviceIsNotFound) {
    try {
        open(QStringLiteral("synthetic-9"));
        FAIL() << "opened an unknown camera";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code, QStringLiteral("NotFoundError"));
    }
}

TEST_F(GStreamerCaptureEngineTest, ReportsProfileAndCountsFrames) {
    auto stream = open(QStringLiteral("synthetic-2"));
    const QString handle = attach(stream);
    // Stops the test here, since an empty handle would make each later failure misleading.
    ASSERT_FALSE(handle.isEmpty());
    EXPECT_TRUE(awaitTask(engine.isReady(handle)));
    const CaptureProfile first = awaitTask(engine.profile(handle));
    EXPECT_EQ(first.width, 1920);
    EXPECT_EQ(first.height, 1080);
    const qint64 before = first.framesReceived;
    // Frames keep arriving while the test runs, so the count is compared with an earlier reading
    // and never with a fixed number.
    waitUntil([&] { return stream->videoTracks().front()->framesReceived() > before + 5; }, 30000);
    const CaptureProfile later = awaitTask(engine.profile(handle));
    EXPECT_GT(later.framesReceived, before + 5);
    // After the release the handle must be refused as unknown, not answered with false, so a
    // caller can tell a camera that isn't ready from a handle that is gone.
    awaitTask(engine.release(handle));
    try {
        awaitTask(engine.isReady(handle));
        FAIL() << "a released handle answered";
    } catch (const CaptureEngineError& error) {
        EXPECT_EQ(error.reason(), CaptureEngineError::Reason::unknownHandle);
    }
}

TEST_F(GStreamerCaptureEngineTest, PhotoIsScaledJpegWithMatchingFacts) {
    auto stream = open(QStringLiteral("synthetic-2"));
    const QString handle = attach(stream);
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    // The request is filled by position: path, greatest width, greatest height, JPEG quality.
    // Swapping the two sizes would go unnoticed here because they are equal.
    const CaptureResult result = awaitTask(engine.photo(handle, {path, 1280, 1280, 90}));
    const QByteArray bytes = readAll(path);
    ASSERT_GT(bytes.size(), 1000);
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
    EXPECT_TRUE(bytes.endsWith("\xFF\xD9"));
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(result.width, 1280);
    // The width is the tighter limit: 1920 shrinks to 1280, and 1080 * 1280 / 1920 = 720, well
    // inside the allowed 1280.
    EXPECT_EQ(result.height, 720);
    EXPECT_EQ(result.sizeBytes, bytes.size());
    EXPECT_EQ(result.sha256,
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

TEST_F(GStreamerCaptureEngineTest, RecordingIsH264Mp4WithPoster) {
    auto stream = open(QStringLiteral("synthetic-1"));
    const QString handle = attach(stream);
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    const QString posterPath = dir.filePath(QStringLiteral("clip_poster.jpg"));
    awaitTask(engine.startRecording(handle, {path, 1280, 720, 30, 4000000}));
    waitUntil([] { return false; }, 1500);
    // The video is read only after this has finished, because stopping is what completes the file
    // and produces the poster.
    const CaptureResult result = awaitTask(engine.stopRecording(handle, {posterPath, 85}));
    const QByteArray bytes = readAll(path);
    ASSERT_GT(bytes.size(), 1000);
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("ftyp"));
    // avc1 names H.264 video inside an MP4, so the codec is checked even before the discoverer
    // runs.
    EXPECT_TRUE(bytes.contains("avc1"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
    EXPECT_EQ(result.width, 1280);
    EXPECT_EQ(result.height, 720);
    EXPECT_EQ(result.sizeBytes, bytes.size());
    // A result without a duration counts as 0 and fails the next line.
    const qint64 duration = result.durationMs.value_or(0);
    EXPECT_GT(duration, 0);
    EXPECT_LT(duration, 6000);

    // Has to be an assertion that ends the test: the next line dereferences the poster.
    ASSERT_TRUE(result.poster);
    const CaptureResult& poster = *result.poster;
    const QByteArray posterBytes = readAll(posterPath);
    EXPECT_TRUE(posterBytes.endsWith("\xFF\xD9"));
    // Half the video's 1280x720, which keeps the 16:9 shape.
    EXPECT_EQ(poster.width, 640);
    EXPECT_EQ(poster.height, 360);

    const QString facts = discover(path);
    EXPECT_TRUE(facts.contains(QStringLiteral("video codec: H.264"))) << facts.toStdString();
    EXPECT_FALSE(facts.contains(QStringLiteral("audio"))) << facts.toStdString();
    EXPECT_NEAR(discoveredDurationMs(facts), duration, 250) << facts.toStdString();
}

} // namespace
