/*
 * Runs a real sender and a real receiver against each other over loopback HTTPS and checks what
 * lands in the receiver's records. Sample files go into the host's capture-temp folder, are
 * described with size and SHA-256 and handed to the sender. Its status callback fills `outcomes`,
 * on which the tests wait before they look at records and files. An artifact must first be
 * requested through the fixture, since the id from there is what the host reserves and sends.
 */
#include "MediaSamples.h"
#include "PaddedMp4.h"
#include "ReceiveFixture.h"
#include "captures/media/MediaReaders.h"
#include "captures/send/ArtifactSender.h"
#include "captures/send/ArtifactSenderContext.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerHttpClients.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace {

// The host installation as its sender reads it: its own fingerprint and its capture-temp folder.
class HostContext : public ArtifactSenderContext {
public:
    QString fingerprint;
    QString captureTemp;

    QString ownFingerprint() const override { return fingerprint; }
    QString captureTempDirectory() const override { return captureTemp; }
    bool keepLocalCopies() const override { return false; }
    // keepLocalCopies() answers false, so a call here is unexpected, and the exception keeps it
    // from passing as a successful copy.
    QCoro::Task<LocalCopyResult> copyCaptureIntoOwnRecords(QString, Instant, RecordKind, CaptureResult,
                                                           CaptureQuality, QString) override {
        throw std::logic_error("the host keeps no copies here");
    }
};

// Hashes through the device overload of addData, which reads in pieces, so a 1 GiB recording is
// not held in memory. The result is lower-case hex, as the record hashes are compared.
QString sha256Of(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// Size and hash are taken from the file as it is now, so it must be completely written before this
// call. A video's poster is attached by the caller afterwards.
CaptureResult captureOf(const QString& path, qint64 width, qint64 height,
                        std::optional<qint64> durationMs = std::nullopt) {
    return CaptureResult{.path = path,
                         .width = width,
                         .height = height,
                         .sizeBytes = QFileInfo(path).size(),
                         .sha256 = sha256Of(path),
                         .durationMs = durationMs,
                         .poster = nullptr};
}

// A controller (the fixture) and, in the same process, a host whose real sender delivers its captures
// over HTTPS on 127.0.0.1, both holding the session's lease.
class TransferEndToEnd : public ReceiveFixture {
protected:
    void SetUp() override {
        ReceiveFixture::SetUp();
        // The host sends as fast as it can; the rate limits are tested elsewhere.
        rateWindowPerRequest = 60'000'000;
        hostTemp = root.filePath(QStringLiteral("host-capture-temp"));
        ASSERT_TRUE(QDir().mkpath(hostTemp));
        context.fingerprint = hostIdentity->fingerprint;
        context.captureTemp = hostTemp;
        hostProgress = std::make_unique<TransferProgressNotifier>();
        hostTransfers = std::make_unique<ArtifactTransferNotifier>(
            ArtifactTransferNotifier::Dependencies{.progress = *hostProgress});
        clients = std::make_unique<PeerHttpClients>(pins, hostIdentity->certificate, hostIdentity->key);
        sender = std::make_shared<ArtifactSender>(
            ArtifactSender::Dependencies{.transfers = *hostTransfers,
                                         .context = context,
                                         .transferClient = clients->transferClient,
                                         .statusClient = clients->sessionClient,
                                         .pins = pins});
        // Sender and notifier need each other: the sender is built with the notifier, so the
        // notifier can learn of the sender only now.
        hostTransfers->setSendingJobs(sender);
        hostTransfers->addSendingLease(hostPairId, leaseToken, sessionId);
    }
    void TearDown() override {
        // Reverse of the construction: the sender is released before the notifier it was given.
        // The clients and the progress notifier stay until the test object is destroyed.
        hostTransfers->dispose();
        sender.reset();
        hostTransfers.reset();
        ReceiveFixture::TearDown();
    }

    // Hands the capture to the host's sender; its last reported status lands in `outcomes`.
    void handOff(const QString& id, RecordKind kind, const CaptureResult& capture) {
        hostTransfers->reserveArtifactInLease(sessionId, id);
        CapturedArtifact artifact{.artifactId = id,
                                  .pairId = hostPairId,
                                  .capturedAt = capturedAt,
                                  .controller = Device{},
                                  .kind = kind,
                                  .capture = capture,
                                  .quality = CaptureQuality::standard,
                                  .sessionId = sessionId,
                                  .webcamName = QStringLiteral("Synthetic")};
        artifact.controller.ip = QStringLiteral("127.0.0.1");
        // The port is copied into the artifact at hand-off, so a server restarted during the
        // transfer has to bind the same port to be found again.
        artifact.controller.port = server->port();
        artifact.controller.fingerprint = controllerIdentity->fingerprint;
        artifact.controller.alias = QStringLiteral("Controller");
        // This wait covers the hand-off, not the delivery: the interruption test still finds the
        // upload running afterwards. Reports arrive later, so the callback holds its own copy of
        // the id.
        awaitTask(
            sender->handOffCapturedArtifact(artifact, [this, id](ArtifactTransferStatus status, double,
                                                                 bool retry, const std::optional<QString>&) {
                outcomes[id] = {status, retry};
            }));
    }
    // An id without a report has not ended. Failure counts as an end whatever the retry flag says,
    // so a wait stops there instead of running to its timeout; the tests check for complete
    // separately.
    bool ended(const QString& id) const {
        const auto found = outcomes.constFind(id);
        return found != outcomes.constEnd() && (found->first == ArtifactTransferStatus::complete ||
                                                (found->first == ArtifactTransferStatus::failed));
    }

    // A copy of the file in the host's capture-temp folder, as the capture engine leaves it.
    QString inCaptureTemp(const QString& source, const QString& name) {
        // QFile::copy does not overwrite an existing file, so a name can be used once per test;
        // hence the numbered photo names.
        const QString path = QDir(hostTemp).filePath(name);
        EXPECT_TRUE(QFile::copy(source, path));
        return path;
    }

    // A real H.264 video grown to `bytes` with padding no frame refers to, in capture-temp.
    CaptureResult largeVideo(const QString& name, qint64 bytes) {
        const QString small =
            MediaSamples::h264Mp4(root.path(), name + QStringLiteral(".small.mp4"), {320, 240}, 30);
        const QString path = QDir(hostTemp).filePath(name);
        QString whyNot;
        // The padding is the difference to the target size: for a sample of 51,200 bytes and a
        // target of 1 GiB, 1,073,741,824 - 51,200 = 1,073,690,624 bytes. `bytes` must therefore
        // exceed the sample's size.
        EXPECT_TRUE(writePaddedMp4(small, path, bytes - QFileInfo(small).size(), &whyNot))
            << whyNot.toStdString();
        return captureOf(path, 320, 240, parseMp4Facts(path).durationMs);
    }

    QString hostTemp;
    HostContext context;
    PeerCertificatePins pins;
    std::unique_ptr<PeerHttpClients> clients;
    std::unique_ptr<TransferProgressNotifier> hostProgress;
    std::unique_ptr<ArtifactTransferNotifier> hostTransfers;
    std::shared_ptr<ArtifactSender> sender;
    // By artifact id: the status and the retry flag that came with it.
    QHash<QString, std::pair<ArtifactTransferStatus, bool>> outcomes;
};

} // namespace

// A 1 GiB recording with its poster and 100 photos reach the controller's records whole.
TEST_F(TransferEndToEnd, LargeVideoAndAHundredPhotos) {
    const QString photo = MediaSamples::jpeg(root.path(), QStringLiteral("photo.jpg"), {320, 240});
    const CaptureResult photoFacts = captureOf(photo, 320, 240);
    QStringList photoIds;
    // At most 8 transfers of a session are active at a time: the photos go in windows.
    for (int i = 0; i < 100; ++i) {
        const QString id = requestArtifact(RecordKind::photo);
        photoIds.append(id);
        CaptureResult capture = photoFacts;
        capture.path = inCaptureTemp(photo, QStringLiteral("photo-%1.jpg").arg(i));
        handOff(id, RecordKind::photo, capture);
        // Photos 6, 12 and so on up to 96 close a window. Waiting for the last one is enough
        // because the session sends in order. The four photos after 96 go without a wait, so with
        // the recording at most 5 are open.
        if (photoIds.size() % 6 == 0) {
            ASSERT_TRUE(waitUntil([&] { return ended(photoIds.last()); }, 120000)) << i;
        }
    }
    // The session sends one artifact after the other: the recording goes behind the photos.
    const QString videoId = requestArtifact(RecordKind::video);
    CaptureResult video = largeVideo(QStringLiteral("video.mp4"), qint64(1) << 30);
    const QString posterPath =
        inCaptureTemp(MediaSamples::jpeg(root.path(), QStringLiteral("poster.jpg"), {160, 120}),
                      QStringLiteral("video-poster.jpg"));
    // The poster travels inside the video's capture, under the same artifact id, without a request
    // of its own.
    video.poster = std::make_shared<CaptureResult>(captureOf(posterPath, 160, 120));
    handOff(videoId, RecordKind::video, video);
    for (const QString& id : photoIds + QStringList{videoId})
        ASSERT_TRUE(waitUntil([&] { return ended(id); }, 240000)) << id.toStdString();

    for (const QString& id : photoIds) {
        EXPECT_EQ(outcomes[id].first, ArtifactTransferStatus::complete);
        const RecordEntry entry = record(id);
        EXPECT_EQ(entry.status, RecordStatus::complete);
        EXPECT_EQ(entry.sha256, photoFacts.sha256);
        EXPECT_EQ(sha256Of(recordsDir + u'/' + *entry.mediaFileName), photoFacts.sha256);
    }
    const RecordEntry videoRecord = record(videoId);
    ASSERT_EQ(videoRecord.status, RecordStatus::complete);
    EXPECT_EQ(videoRecord.fileSize, qint64(1) << 30);
    EXPECT_EQ(videoRecord.sha256, video.sha256);
    EXPECT_EQ(sha256Of(recordsDir + u'/' + *videoRecord.mediaFileName), video.sha256);
    EXPECT_TRUE(videoRecord.posterFileName);
    // 100 photos, the recording and its poster.
    EXPECT_EQ(recordsFiles().size(), 102);
    EXPECT_TRUE(recordsFiles().filter(QStringLiteral(".uploading")).isEmpty());
}

// The controller's server goes away in the middle of the media: nothing partial stays in its records,
// and the host's next attempt, once the server is back, completes the transfer.
TEST_F(TransferEndToEnd, ReceiverGoneMidUploadLeavesNothingAndTheRetryCompletes) {
    const QString id = requestArtifact(RecordKind::video);
    const CaptureResult video = largeVideo(QStringLiteral("video.mp4"), qint64(256) << 20);
    handOff(id, RecordKind::video, video);
    // More than 16 of the 256 MiB must be in the partial file, so that the close hits the body and
    // neither the prepare nor the commit. The transfer or its temp path may not exist yet, so both
    // are tested first.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::shared_ptr<IncomingArtifactTransfer> transfer =
                receiver->incomingTransfer(sessionId, id);
            return transfer && transfer->tempPath &&
                   QFileInfo(*transfer->tempPath).size() > (qint64(16) << 20);
        },
        120000));
    const quint16 port = server->port();
    server->close();
    // The checks below need the aborted upload to have finished, which close() alone does not
    // show.
    ASSERT_TRUE(waitUntil([&] { return receiver->uploadsInProgress() == 0; }, 60000));
    EXPECT_TRUE(recordsFiles().isEmpty()) << recordsFiles().join(u' ').toStdString();
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_TRUE(transferState(id).retryAvailable);

    // Router and server are new, but the handlers are the same objects, so the retry meets the
    // receiver that recorded the failure.
    auto router = std::make_shared<Router>();
    handlers->registerRoutes(*router, ServerStart{});
    server = bindHttpsServer(
        port, router, serverTlsConfiguration(controllerIdentity->certificate, controllerIdentity->key));
    // Nothing is handed off again: the sender makes its next attempt by itself.
    ASSERT_TRUE(waitUntil([&] { return ended(id); }, 180000));
    EXPECT_EQ(outcomes[id].first, ArtifactTransferStatus::complete);
    EXPECT_EQ(record(id).status, RecordStatus::complete);
    EXPECT_EQ(sha256Of(recordsDir + u'/' + *record(id).mediaFileName), video.sha256);
    // Exactly one file, so the first attempt left no partial one beside the finished recording.
    EXPECT_EQ(recordsFiles(), QStringList{*record(id).mediaFileName});
}
