/*
 * Exercises copying finished captures into the records directory, with the records, storage
 * margins and transfers set up together behind the copier. A test writes a sample file, describes
 * it with a CaptureResult and passes both to the fixture's copy(), which waits for the task and
 * lets its exception through. The outcome is then read back from the returned paths, the record
 * entry, the reserved media names and the directories on disk. Failures are provoked by a
 * description that disagrees with its file, or by a file in the wrong directory.
 */
#include "captures/local/LocalCaptureCopies.h"

#include "HostRunner.h"
#include "MediaSamples.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/storage/StorageMargins.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "core/wire/ApiError.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Pads the hexadecimal index on the left with 'b' to 32 characters, so artifact(1) is 31 times 'b'
// followed by '1'. The ids for 1 to 3 used here differ in their last character.
QString artifact(int index) {
    return QStringLiteral("%1").arg(index, 32, 16, QLatin1Char('b'));
}

QString sha256Of(const QString& path) {
    return QString::fromLatin1(
        QCryptographicHash::hash(MediaSamples::read(path), QCryptographicHash::Sha256).toHex());
}

// Size and digest are taken from the file itself, so the result matches it until a test alters a
// field. The pixel size is the caller's word and is not read from the image; a video test adds
// duration and poster afterwards.
CaptureResult captureOf(const QString& path, QSize size) {
    return CaptureResult{.path = path,
                         .width = size.width(),
                         .height = size.height(),
                         .sizeBytes = QFileInfo(path).size(),
                         .sha256 = sha256Of(path),
                         .durationMs = std::nullopt,
                         .poster = nullptr};
}

// The order of the members matters: dir comes first because the initialisers of the others build
// paths from it, and copies comes last because it is given records, margins and transfers.
// Destruction runs the other way round, so the temporary directory goes last.
class LocalCaptureCopiesTest : public ::testing::Test {
protected:
    LocalCaptureCopiesTest()
        : records(dir.filePath(QStringLiteral("Records")), captureTemp())
        , margins(dir.filePath(QStringLiteral("Records")), host.channel)
        , transfers({.progress = progress, .setKeepAwakeReason = [](const QString&, bool) {}})
        , copies({.records = records,
                  .margins = margins,
                  .transfers = transfers,
                  .captureTempDirectory = captureTemp(),
                  .deviceAlias = [] { return QStringLiteral("Studio"); },
                  .ownFingerprint = [] { return QString(40, QLatin1Char('c')); }}) {
        // Samples are written straight into this directory, so it must exist before a test body
        // runs.
        QDir().mkpath(captureTemp());
        awaitTask(records.ready());
    }
    ~LocalCaptureCopiesTest() override { records.dispose(); }

    QString captureTemp() const { return dir.filePath(QStringLiteral("capture-temp")); }
    // Lists direct children only: a poster in Records/posters does not show up here and needs its
    // own check.
    QStringList recordsFiles() const {
        return QDir(dir.filePath(QStringLiteral("Records"))).entryList(QDir::Files);
    }
    LocalCopyResult copy(const QString& id, RecordKind kind, const CaptureResult& capture) {
        return awaitTask(copies.copyCaptureIntoOwnRecords(
            id, Instant::nowUtc(), kind, capture, CaptureQuality::standard, QStringLiteral("Camera")));
    }

    QTemporaryDir dir;
    HostRunner host;
    RecordsNotifier records;
    StorageMargins margins;
    TransferProgressNotifier progress;
    ArtifactTransferNotifier transfers;
    LocalCaptureCopies copies;
};

TEST_F(LocalCaptureCopiesTest, TwoPhotosOfOneMomentGetTheirOwnVerifiedCopies) {
    const QString first = MediaSamples::jpeg(captureTemp(), QStringLiteral("a.jpg"), QSize(320, 240));
    const QString second = MediaSamples::jpeg(captureTemp(), QStringLiteral("b.jpg"), QSize(320, 240));
    const LocalCopyResult one = copy(artifact(1), RecordKind::photo, captureOf(first, QSize(320, 240)));
    const LocalCopyResult two = copy(artifact(2), RecordKind::photo, captureOf(second, QSize(320, 240)));
    EXPECT_NE(one.mediaPath, two.mediaPath);
    EXPECT_EQ(MediaSamples::read(one.mediaPath), MediaSamples::read(first));
    EXPECT_EQ(one.posterPath, std::nullopt);
    // Both records must end complete under their own ids, so the second copy has not replaced the
    // first.
    for (const QString& id : {artifact(1), artifact(2)}) {
        const RecordEntry entry = records.requireRecord(id);
        EXPECT_EQ(entry.status, RecordStatus::complete);
        EXPECT_EQ(entry.captureAlias, QStringLiteral("Studio"));
    }
    // A media name is reserved only while its copy runs; one left behind would show up here.
    EXPECT_TRUE(transfers.reservedMediaNames().isEmpty());
    // The capture files stay for the caller.
    EXPECT_TRUE(QFile::exists(first));
}

TEST_F(LocalCaptureCopiesTest, AMediaCopyThatDiffersLeavesNothingAndFailsTheRecord) {
    const QString photo = MediaSamples::jpeg(captureTemp(), QStringLiteral("a.jpg"), QSize(320, 240));
    CaptureResult capture = captureOf(photo, QSize(320, 240));
    // Has the length of a SHA-256 in hexadecimal but is not the digest of this file, so the
    // mismatch can only come to light by comparing content.
    capture.sha256 = QString(64, QLatin1Char('0'));
    EXPECT_THROW(copy(artifact(1), RecordKind::photo, capture), ApiError);
    // The exception alone is not enough: the record stays behind as failed and carries the error
    // code, while its file and its reserved name are gone.
    EXPECT_EQ(records.requireRecord(artifact(1)).status, RecordStatus::failed);
    EXPECT_EQ(records.requireRecord(artifact(1)).errorCode, QStringLiteral("capture-write-failed"));
    EXPECT_EQ(recordsFiles(), QStringList());
    EXPECT_TRUE(transfers.reservedMediaNames().isEmpty());
}

TEST_F(LocalCaptureCopiesTest, AVideoWhosePosterFailsIsKeptWithoutIt) {
    const QSize size(320, 240);
    const QString clip = MediaSamples::h264Mp4(captureTemp(), QStringLiteral("v.mp4"), size, 30);
    const QString poster = MediaSamples::jpeg(captureTemp(), QStringLiteral("p.jpg"), size);
    CaptureResult capture = captureOf(clip, size);
    capture.durationMs = 1000;
    CaptureResult posterCapture = captureOf(poster, size);
    // The clip's own description stays right, so only the poster step can fail. A lost poster must
    // not cost the video: the record still completes, with no poster name.
    posterCapture.sizeBytes += 1; // does not match the file
    capture.poster = std::make_shared<CaptureResult>(posterCapture);
    const LocalCopyResult copied = copy(artifact(3), RecordKind::video, capture);
    EXPECT_EQ(copied.posterPath, std::nullopt);
    const RecordEntry entry = records.requireRecord(artifact(3));
    EXPECT_EQ(entry.status, RecordStatus::complete);
    EXPECT_EQ(entry.posterFileName, std::nullopt);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Records/posters"))).entryList(QDir::Files).isEmpty());
}

// The photo lies in the parent of capture-temp. The empty state afterwards shows that the path is
// checked before a record is created, unlike a failed copy, which leaves a failed record.
TEST_F(LocalCaptureCopiesTest, ACaptureOutsideCaptureTempIsRefusedBeforeAnyRecord) {
    const QString photo = MediaSamples::jpeg(dir.path(), QStringLiteral("a.jpg"), QSize(320, 240));
    try {
        copy(artifact(1), RecordKind::photo, captureOf(photo, QSize(320, 240)));
        FAIL() << "accepted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("capture-write-failed"));
    }
    EXPECT_TRUE(records.state().isEmpty());
}

} // namespace
