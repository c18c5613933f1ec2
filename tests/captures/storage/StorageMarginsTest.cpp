/*
 * Exercises the free-space checks and the verified copy of capture files, partly against a
 * scripted host and partly against the real host channel with media encoded on the spot. The
 * scripted host feeds exact byte figures and probe answers, so limits can be tested one byte
 * either side; small tmpfs volumes then repeat the checks with measured space. Refusals carrying
 * an error code are read through one helper, while platform, format and file-system failures are
 * expected as exceptions of their own type. Records paths start out missing, which makes the order
 * of transfer and commit checks matter on a real volume.
 */
#include "captures/storage/StorageMargins.h"

#include "HostRunner.h"
#include "MediaSamples.h"
#include "SmallVolume.h"
#include "captures/media/MediaProbe.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/ApiError.h"
#include "core/wire/FormatError.h"
#include "support/TestSupport.h"

#include <QCborMap>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The code of the ApiError that `task` ends with; "" when it succeeds; rethrows any other error.
std::string apiCodeOf(QCoro::Task<void> task) {
    try {
        awaitTask(std::move(task));
        return "";
    } catch (const ApiError& error) {
        // A non-fatal check: with another status the test is marked failed, yet the code is still
        // returned for the caller's comparison.
        EXPECT_EQ(error.status(), 422);
        return error.code().toStdString();
    }
}

// A host program whose free-space figure and probe answer the test sets.
class FakeHost {
public:
    // The handler captures `this`, so the object must stay where it was built for as long as the
    // channel can call it. The tests keep it as a local declared before the margins, which are
    // therefore destroyed first.
    FakeHost() {
        channel.setMethodCallHandler(
            [this](const QString& method, const QCborValue& arguments, MethodChannel::Reply reply) {
                // Methods other than the free-space query are all treated as the media probe.
                if (method == QStringLiteral("getDiskFreeBytes")) {
                    askedPaths.append(arguments.toMap().value(QStringLiteral("path")).toString());
                    if (freeBytesError)
                        reply.error(QStringLiteral("storage-unavailable"),
                                    QStringLiteral("Storage capacity is unavailable"));
                    else
                        reply.success(freeBytes);
                } else if (!probeAnswer.isUndefined()) {
                    // A default-constructed QCborValue is undefined, so this branch is taken once
                    // a test has set an answer.
                    reply.success(probeAnswer);
                } else {
                    // Without an answer the reply is stored and not called, which leaves the asker
                    // waiting. A test that verifies media through this host must set `probeAnswer`
                    // first.
                    held.append(reply);
                }
            });
    }

    MethodChannel channel{QStringLiteral("runner")};
    QCborValue freeBytes;
    bool freeBytesError = false;
    QCborValue probeAnswer;
    QStringList askedPaths;
    QList<MethodChannel::Reply> held;
};

// Size and digest come from the file's real bytes, while width, height and duration are the
// caller's claim and are not checked here. The digest is lower-case hex, as toHex writes it. An
// unreadable file reads as empty and would give a size of 0.
CaptureResult captureOf(const QString& path, qint64 width, qint64 height,
                        std::optional<qint64> durationMs = {}) {
    const QByteArray bytes = MediaSamples::read(path);
    CaptureResult capture;
    capture.path = path;
    capture.width = width;
    capture.height = height;
    capture.sizeBytes = bytes.size();
    capture.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    capture.durationMs = durationMs;
    return capture;
}

class StorageMarginsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Names the folder without creating it. Its parent `support` is missing too, so the path
    // exists later only if the code under test made both levels.
    QString records() const { return dir.filePath(QStringLiteral("support/Records")); }

    QTemporaryDir dir;
};

} // namespace

// Both limits are inclusive. With 10 MiB required, free space of exactly 10 MiB plus the margin
// passes the transfer check and one byte less is refused; the commit check ignores the required
// size and turns at its own headroom.
TEST_F(StorageMarginsTest, MarginsAgainstTheHostsFigure) {
    FakeHost host;
    StorageMargins margins(records(), host.channel);
    const qint64 required = 10 * MiB;
    struct Case {
        QCborValue freeBytes;
        std::string transfer;
        std::string commit;
    } cases[] = {
        {QCborValue(required + StorageMargins::transferMarginBytes), "", ""},
        {QCborValue(required + StorageMargins::transferMarginBytes - 1), "insufficient-storage", ""},
        {QCborValue(StorageMargins::commitHeadroomBytes), "insufficient-storage", ""},
        {QCborValue(StorageMargins::commitHeadroomBytes - 1), "insufficient-storage", "insufficient-storage"},
        {QCborValue(0), "insufficient-storage", "insufficient-storage"},
        // No figure, or a negative one: the volume cannot tell, and both pass.
        {QCborValue(nullptr), "", ""},
        {QCborValue(-5), "", ""},
    };
    // The label prints toInteger(), which is 0 for the null figure, so a failure in that row reads
    // like one in the zero row.
    for (const Case& c : cases) {
        host.freeBytes = c.freeBytes;
        EXPECT_EQ(apiCodeOf(margins.ensureTransferStorage(required)), c.transfer) << c.freeBytes.toInteger();
        EXPECT_EQ(apiCodeOf(margins.ensureCommitHeadroom()), c.commit) << c.freeBytes.toInteger();
    }
    // The transfer margin made the records folder, and every figure was asked for it.
    EXPECT_TRUE(QDir(records()).exists());
    // The counts are equal only if no other path, such as the parent folder, was asked about.
    EXPECT_EQ(host.askedPaths.count(records()), host.askedPaths.size());

    // An absurd size never wraps around into a small one.
    host.freeBytes = QCborValue(std::numeric_limits<qint64>::max());
    // Adding the margin to the largest qint64 would overflow, and a sum wrapped to a negative
    // number would look affordable. Free space equals the required size here, leaving nothing for
    // the margin, so the answer must be a refusal.
    EXPECT_EQ(apiCodeOf(margins.ensureTransferStorage(std::numeric_limits<qint64>::max())),
              "insufficient-storage");

    // The host's own error reaches the caller unchanged.
    host.freeBytesError = true;
    // freeBytesError takes precedence in the handler, so the huge figure set above no longer
    // matters.
    EXPECT_THROW(awaitTask(margins.ensureTransferStorage(required)), PlatformException);
    EXPECT_THROW(awaitTask(margins.ensureCommitHeadroom()), PlatformException);
}

TEST_F(StorageMarginsTest, MarginsOnARealVolume) {
    QString whyNot;
    // Both volumes outlive the host and margins declared after them, so unmounting comes last. If
    // just one mount succeeds, the skip below returns and its destructor unmounts it.
    std::optional<SmallVolume> volume = SmallVolume::mount(600 * MiB, &whyNot);
    std::optional<SmallVolume> small = SmallVolume::mount(200 * MiB, &whyNot);
    if (!volume || !small)
        GTEST_SKIP() << whyNot.toStdString();
    HostRunner host;
    StorageMargins roomy(QDir(volume->path()).filePath(QStringLiteral("Records")), host.channel);
    StorageMargins tight(QDir(small->path()).filePath(QStringLiteral("Records")), host.channel);
    // Also creates the Records folder that the commit check on this volume needs. On an empty 600
    // MiB volume, passing for 50 MiB and failing for 100 MiB puts the margin roughly between 500
    // and 550 MiB.
    EXPECT_EQ(apiCodeOf(roomy.ensureTransferStorage(50 * MiB)), "");
    EXPECT_EQ(apiCodeOf(roomy.ensureTransferStorage(100 * MiB)), "insufficient-storage");
    EXPECT_EQ(apiCodeOf(roomy.ensureCommitHeadroom()), "");
    // The commit headroom measures the folder as it is and creates nothing: before the first transfer
    // made it, the host cannot tell, and says so.
    EXPECT_THROW(awaitTask(tight.ensureCommitHeadroom()), PlatformException);
    // The transfer margin makes the folder before it measures.
    EXPECT_EQ(apiCodeOf(tight.ensureTransferStorage(0)), "insufficient-storage");
    EXPECT_EQ(apiCodeOf(tight.ensureCommitHeadroom()), "insufficient-storage");
}

TEST_F(StorageMarginsTest, VerifiedCopiesOfRealCaptures) {
    HostRunner host;
    StorageMargins margins(records(), host.channel);
    const QString photo = MediaSamples::jpeg(dir.path(), QStringLiteral("photo.jpg"), {320, 240});
    const QString poster = MediaSamples::jpeg(dir.path(), QStringLiteral("poster.jpg"), {640, 360});
    const QString clip = MediaSamples::h264Mp4(dir.path(), QStringLiteral("clip.mp4"), {320, 240}, 30);
    // The duration is measured rather than assumed to be 1000 ms for 30 frames at 30 per second,
    // so the 250 and 251 ms cases below start from the value the verifier itself sees.
    const qint64 clipMs = *awaitTask(margins.verifyMediaFile(clip, RecordKind::video, false)).durationMs;
    // All cases share this destination, so a copy has to cope with a file left there by an earlier
    // one.
    const QString temp = dir.filePath(QStringLiteral("copy.part"));

    // Takes the capture by value and returns the altered copy, so the base captures stay correct
    // and each bad case differs in one field.
    const auto changed = [](CaptureResult capture, const std::function<void(CaptureResult&)>& change) {
        change(capture);
        return capture;
    };
    const CaptureResult photoCapture = captureOf(photo, 320, 240);
    const CaptureResult clipCapture = captureOf(clip, 320, 240, clipMs);
    // The file stays intact and the declaration is altered. Declaring one byte less makes the file
    // too long, a size mismatch; declaring one byte more is expected to show up as a hash
    // mismatch. Digests must match in letter case too. A duration may differ by 250 ms but not
    // 251, tried once in each direction. The poster row passes a JPEG under the video kind, so
    // `isPoster` decides what the file must be.
    struct Case {
        const char* name;
        RecordKind kind;
        bool isPoster;
        CaptureResult capture;
        std::string code;
    } cases[] = {
        {"photo", RecordKind::photo, false, photoCapture, ""},
        {"poster", RecordKind::video, true, captureOf(poster, 640, 360), ""},
        {"video", RecordKind::video, false, clipCapture, ""},
        {"file one byte longer", RecordKind::photo, false,
         changed(photoCapture, [](CaptureResult& c) { --c.sizeBytes; }), "artifact-size-mismatch"},
        {"file one byte shorter", RecordKind::photo, false,
         changed(photoCapture, [](CaptureResult& c) { ++c.sizeBytes; }), "artifact-hash-mismatch"},
        {"other digest", RecordKind::photo, false,
         changed(photoCapture, [](CaptureResult& c) { c.sha256 = QString(64, QLatin1Char('0')); }),
         "artifact-hash-mismatch"},
        {"upper-case digest", RecordKind::photo, false,
         changed(photoCapture, [](CaptureResult& c) { c.sha256 = c.sha256.toUpper(); }),
         "artifact-hash-mismatch"},
        {"other width", RecordKind::photo, false,
         changed(photoCapture, [](CaptureResult& c) { c.width = 321; }), "invalid-media"},
        {"duration 250 ms off", RecordKind::video, false,
         changed(clipCapture, [](CaptureResult& c) { *c.durationMs += 250; }), ""},
        {"duration 251 ms off", RecordKind::video, false,
         changed(clipCapture, [](CaptureResult& c) { *c.durationMs -= 251; }), "invalid-media"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            apiCodeOf(margins.copyAndVerifyCaptureFile(c.kind, c.capture, c.isPoster, c.capture.path, temp)),
            c.code)
            << c.name;
        // The bytes are compared for accepted copies; what a refused one leaves at the destination
        // is not checked.
        if (c.code.empty()) {
            EXPECT_EQ(MediaSamples::read(temp), MediaSamples::read(c.capture.path)) << c.name;
        }
    }

    // A photo declared as a video's media is no valid video: the readers' own error comes through.
    EXPECT_THROW(
        awaitTask(margins.copyAndVerifyCaptureFile(RecordKind::video, photoCapture, false, photo, temp)),
        FormatError);
    // A missing source is the file system's failure, with no code of its own.
    EXPECT_THROW(awaitTask(margins.copyAndVerifyCaptureFile(RecordKind::photo, photoCapture, false,
                                                            dir.filePath(QStringLiteral("gone.jpg")), temp)),
                 RecordFileSystemError);
}

// Only the destination lies on the 64 KiB volume; the source clip and the records folder are on
// ordinary storage.
TEST_F(StorageMarginsTest, ACopyOntoAFullVolumeIsAFileSystemError) {
    QString whyNot;
    std::optional<SmallVolume> volume = SmallVolume::mount(64 * 1024, &whyNot);
    if (!volume)
        GTEST_SKIP() << whyNot.toStdString();
    HostRunner host;
    StorageMargins margins(records(), host.channel);
    const QString clip = MediaSamples::h264Mp4(dir.path(), QStringLiteral("clip.mp4"), {320, 240}, 30);
    // Guards the premise: a clip that fitted the volume would be copied without error and prove
    // nothing.
    ASSERT_GT(QFileInfo(clip).size(), 64 * 1024);
    // A try block instead of EXPECT_THROW, so that an ApiError arriving in place of the
    // file-system error is reported with its code.
    try {
        awaitTask(
            margins.copyAndVerifyCaptureFile(RecordKind::video, captureOf(clip, 320, 240, 1000), false, clip,
                                             QDir(volume->path()).filePath(QStringLiteral("copy.part"))));
        ADD_FAILURE() << "copied onto a full volume";
    } catch (const RecordFileSystemError&) {
    } catch (const ApiError& error) {
        ADD_FAILURE() << "reported as " << error.code().toStdString();
    }
}

// The JPEG is really 320 by 240 and the probe's answer is scripted, so the two sources can be made
// to disagree without damaging the file.
TEST_F(StorageMarginsTest, StructureAndProbeMustAgree) {
    FakeHost host;
    StorageMargins margins(records(), host.channel);
    const QString photo = MediaSamples::jpeg(dir.path(), QStringLiteral("photo.jpg"), {320, 240});
    // Only the width varies; the other fields stay the same in both answers.
    const auto probe = [](qint64 width) {
        return QCborMap{{QStringLiteral("width"), width},
                        {QStringLiteral("height"), 240},
                        {QStringLiteral("codec"), QStringLiteral("jpeg")},
                        {QStringLiteral("hasAudio"), false}};
    };
    host.probeAnswer = probe(320);
    // A photo's facts carry no duration, hence the empty third member.
    EXPECT_EQ(awaitTask(margins.verifyMediaFile(photo, RecordKind::photo, false)),
              (MediaFacts{320, 240, {}}));
    // The same file, now probed as 330 wide against its own 320, must be refused.
    host.probeAnswer = probe(330);
    EXPECT_THROW(awaitTask(margins.verifyMediaFile(photo, RecordKind::photo, false)), FormatError);
}
