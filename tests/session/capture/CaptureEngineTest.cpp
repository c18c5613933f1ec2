/*
 * Drives the capture engine through named method calls whose arguments and answers are CBOR, using
 * synthetic cameras instead of hardware. A test opens a stream, hands its video track id to the
 * engine and gets back a handle, which every later call for that track must carry. Photos and
 * recordings go to a temporary directory, where the tests compare the engine's reported facts with
 * the bytes on disk. For the video, gst-discoverer-1.0 gives a second opinion that doesn't depend
 * on the engine.
 */
#include "session/capture/CaptureEngine.h"

#include "channel/MethodChannel.h"
#include "session/media/MediaDevices.h"
#include "support/TestSupport.h"

#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QCborMap args(std::initializer_list<std::pair<QString, QCborValue>> items) {
    QCborMap map;
    // A key given twice keeps its last value, because inserting into a QCborMap replaces what the
    // key held.
    for (const auto& [key, value] : items)
        map.insert(key, value);
    return map;
}

// A file that can't be opened reads as empty, so the callers' checks on size or on the closing
// bytes fail instead of passing by accident.
QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// What gst-discoverer-1.0 says about a file, or empty when it fails.
QString discover(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), path});
    // Waits at most 30 seconds. If the tool isn't installed, both streams are empty and so is the
    // answer.
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// The "Duration: H:MM:SS.fraction" line of the discoverer, in milliseconds; -1 without it.
qint64 discoveredDurationMs(const QString& facts) {
    // The fraction is required by the pattern: "0:00:01.500000000" matches, "0:00:01" doesn't.
    // Being static, the expression is built once for all calls.
    static const QRegularExpression line(QStringLiteral("Duration: (\\d+):(\\d+):(\\d+\\.\\d+)"));
    const auto match = line.match(facts);
    if (!match.hasMatch())
        return -1;
    // For "0:00:01.500000000" this is (0 * 3600 + 0 * 60 + 1.5) * 1000 = 1500. Only the seconds
    // are read as a double, since they carry the fraction.
    return qRound64(
        (match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toDouble()) *
        1000);
}

// googletest builds a new fixture for each test, so no handle or file passes from one test to the
// next. The number of synthetic cameras is different: it is set through a static function, outside
// the fixture.
class CaptureEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before a camera is listed or opened: the tests rely on the ids synthetic-1 to
        // synthetic-3 and on synthetic-9 being unknown.
        MediaDevices::setSyntheticCameraCount(3);
        ASSERT_TRUE(dir.isValid());
    }

    std::shared_ptr<MediaStream> open(const QString& deviceId) {
        // The size is a wish, not a promise: synthetic-2 is asked for 3840x2160 here and still
        // reports 1920x1080.
        return awaitTask(MediaDevices::getUserMedia({deviceId, 3840, 2160, 30, true}));
    }

    // An error raised by the engine comes out of this call as an exception, which is what the
    // check after a detach relies on.
    QCborValue call(const QString& method, const QCborMap& arguments) {
        return awaitTask(engine.call(method, arguments));
    }

    // The stream needs at least one video track, as front() has no meaning on an empty list. An
    // answer without a handle becomes an empty string, not an error.
    QString attach(const std::shared_ptr<MediaStream>& stream) {
        return call(QStringLiteral("webcamCaptureAttach"),
                    args({{QStringLiteral("trackId"), stream->videoTracks().front()->id()}}))
            .toMap()
            .value(QStringLiteral("handle"))
            .toString();
    }

    // Members are destroyed in reverse order, so the engine is gone before the directory removes
    // the files it wrote. Keep the directory declared first.
    QTemporaryDir dir;
    CaptureEngine engine;
};

TEST_F(CaptureEngineTest, ListsSyntheticCamerasAfterRealOnes) {
    const auto devices = awaitTask(MediaDevices::enumerateDevices());
    // At least three, not exactly three, because a machine with real cameras lists those too. The
    // assertion also guarantees that back() has an element.
    ASSERT_GE(devices.size(), 3);
    const auto& last = devices.back();
    EXPECT_EQ(last.deviceId, QStringLiteral("synthetic-3"));
    EXPECT_EQ(last.kind, QStringLiteral("videoinput"));
    EXPECT_EQ(last.label, QStringLiteral("Synthetic camera 3"));
}

TEST_F(CaptureEngineTest, UnknownDeviceIsNotFound) {
    try {
        open(QStringLiteral("synthetic-9"));
        // Reached only if opening succeeded. The try block is used instead of EXPECT_THROW because
        // the error's code has to be checked as well as its type.
        FAIL() << "opened an unknown camera";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code, QStringLiteral("NotFoundError"));
    }
}

TEST_F(CaptureEngineTest, ReportsProfileAndCountsFrames) {
    auto stream = open(QStringLiteral("synthetic-2"));
    const QString handle = attach(stream);
    ASSERT_FALSE(handle.isEmpty());
    EXPECT_TRUE(
        call(QStringLiteral("webcamCaptureReady"), args({{QStringLiteral("handle"), handle}})).toBool());
    const QCborMap first =
        call(QStringLiteral("webcamCaptureProfile"), args({{QStringLiteral("handle"), handle}})).toMap();
    EXPECT_EQ(first.value(QStringLiteral("width")).toInteger(), 1920);
    EXPECT_EQ(first.value(QStringLiteral("height")).toInteger(), 1080);
    const qint64 before = first.value(QStringLiteral("framesReceived")).toInteger();
    // With 10 frames before, this waits for the 16th. A time-out isn't checked here; the
    // comparison below fails in that case. The wait reads the track's own counter, the comparison
    // reads the engine's, so the two have to keep step.
    waitUntil([&] { return stream->videoTracks().front()->framesReceived() > before + 5; }, 30000);
    const QCborMap later =
        call(QStringLiteral("webcamCaptureProfile"), args({{QStringLiteral("handle"), handle}})).toMap();
    EXPECT_GT(later.value(QStringLiteral("framesReceived")).toInteger(), before + 5);
    // Detaching ends the handle's life: the same question that was answered with true above must
    // now throw.
    call(QStringLiteral("webcamCaptureDetach"), args({{QStringLiteral("handle"), handle}}));
    EXPECT_THROW(call(QStringLiteral("webcamCaptureReady"), args({{QStringLiteral("handle"), handle}})),
                 PlatformException);
}

TEST_F(CaptureEngineTest, PhotoIsScaledJpegWithMatchingFacts) {
    auto stream = open(QStringLiteral("synthetic-2"));
    const QString handle = attach(stream);
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    const QCborMap result =
        call(QStringLiteral("webcamCapturePhoto"), args({{QStringLiteral("handle"), handle},
                                                         {QStringLiteral("path"), path},
                                                         {QStringLiteral("maxWidth"), 1280},
                                                         {QStringLiteral("maxHeight"), 1280},
                                                         {QStringLiteral("jpegQuality"), 90}}))
            .toMap();
    // The file is read as soon as the call returns, so the engine has to finish writing before it
    // answers.
    const QByteArray bytes = readAll(path);
    ASSERT_GT(bytes.size(), 1000);
    // A JPEG opens with the marker FF D8 and closes with FF D9. Checking the end as well catches a
    // file that was cut short.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
    EXPECT_TRUE(bytes.endsWith("\xFF\xD9"));
    EXPECT_EQ(result.value(QStringLiteral("path")).toString(), path);
    // The picture is fitted into the 1280x1280 box with its shape kept: 1920x1080 is limited by
    // its width, 1280 / 1920 = 2/3, and 1080 * 2/3 = 720.
    EXPECT_EQ(result.value(QStringLiteral("width")).toInteger(), 1280);
    EXPECT_EQ(result.value(QStringLiteral("height")).toInteger(), 720);
    EXPECT_EQ(result.value(QStringLiteral("sizeBytes")).toInteger(), bytes.size());
    // The digest covers the file as stored, and the comparison is by text, so the engine must
    // report lower-case hex as toHex() writes it.
    EXPECT_EQ(result.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

TEST_F(CaptureEngineTest, RecordingIsH264Mp4WithPoster) {
    auto stream = open(QStringLiteral("synthetic-1"));
    const QString handle = attach(stream);
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    const QString posterPath = dir.filePath(QStringLiteral("clip_poster.jpg"));
    call(QStringLiteral("webcamCaptureStartRecording"), args({{QStringLiteral("handle"), handle},
                                                              {QStringLiteral("path"), path},
                                                              {QStringLiteral("maxWidth"), 1280},
                                                              {QStringLiteral("maxHeight"), 720},
                                                              {QStringLiteral("fps"), 30},
                                                              {QStringLiteral("bitrate"), 4000000}}));
    // The condition is never true, so this is a plain pause of 1.5 seconds that gives the
    // recording some length.
    waitUntil([] { return false; }, 1500);
    const QCborMap result =
        call(QStringLiteral("webcamCaptureStopRecording"), args({{QStringLiteral("handle"), handle},
                                                                 {QStringLiteral("posterPath"), posterPath},
                                                                 {QStringLiteral("posterQuality"), 85}}))
            .toMap();
    const QByteArray bytes = readAll(path);
    ASSERT_GT(bytes.size(), 1000);
    // An MP4 file begins with a box: four bytes of size, then four of type. The type is therefore
    // at offset 4, not at the start.
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("ftyp"));
    EXPECT_TRUE(bytes.contains("avc1"));
    // Once the stop has answered, only the finished file may be there, with no .part file beside
    // it.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
    EXPECT_EQ(result.value(QStringLiteral("width")).toInteger(), 1280);
    EXPECT_EQ(result.value(QStringLiteral("height")).toInteger(), 720);
    EXPECT_EQ(result.value(QStringLiteral("sizeBytes")).toInteger(), bytes.size());
    const qint64 duration = result.value(QStringLiteral("durationMs")).toInteger();
    // Wide bounds on purpose: a loaded machine may stretch the 1.5 second pause. The closer check
    // is the one against the discoverer.
    EXPECT_GT(duration, 0);
    EXPECT_LT(duration, 6000);

    const QCborMap poster = result.value(QStringLiteral("poster")).toMap();
    const QByteArray posterBytes = readAll(posterPath);
    EXPECT_TRUE(posterBytes.endsWith("\xFF\xD9"));
    // No poster size was requested. The expected 640x360 is half of the 1280x720 video in both
    // directions.
    EXPECT_EQ(poster.value(QStringLiteral("width")).toInteger(), 640);
    EXPECT_EQ(poster.value(QStringLiteral("height")).toInteger(), 360);

    const QString facts = discover(path);
    // This has to hold before the next check means anything, since empty output contains no
    // "audio" either.
    EXPECT_TRUE(facts.contains(QStringLiteral("video codec: H.264"))) << facts.toStdString();
    EXPECT_FALSE(facts.contains(QStringLiteral("audio"))) << facts.toStdString();
    // The reported and the measured length may differ by 250 ms, so 1500 accepts 1250 to 1750.
    // Without a duration line the measured value is -1.
    EXPECT_NEAR(discoveredDurationMs(facts), duration, 250) << facts.toStdString();
}

} // namespace
