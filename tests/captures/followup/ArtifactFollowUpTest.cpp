/*
 * Tests how the controller's records and transfer states follow what the host reports, and how
 * retries, cancellations, lease expiry and the upload limit act on them. Tests request an
 * artifact, feed host descriptors through the follow-up or upload over TLS, then look at the
 * record and the transfer state separately, since one may change while the other stays. An upload
 * needs a prepared manifest first, whose reply holds the token. Where a running upload is wanted,
 * a client sends half the file and is kept alive while the test acts on the receiver.
 */
#include "MediaSamples.h"
#include "ReceiveFixture.h"
#include "artifacts/RemoteArtifactSession.h"
#include "core/wire/ApiError.h"
#include "core/wire/WireIds.h"
#include "support/TestSupport.h"

#include <QDir>

namespace {

using Kind = ArtifactContentKind;
using Result = ArtifactTransferCancelResult;

// The controller's session engine as the follow-up sees it.
class FakeRemoteSession : public RemoteArtifactSession {
public:
    // Answers with the id the fixture sets before each test, so the follow-up sees the session
    // that the tests use in their own calls.
    std::optional<QString> outgoingSessionId() const override { return sessionId; }
    // Just notes the id, so that a test can check which artifacts the session was told to forget,
    // and how often.
    void forgetPendingArtifact(const QString& artifactId) override { forgotten.append(artifactId); }
    // The same name for any artifact; it turns up as the record's webcam name after a sync.
    std::optional<QString> remoteCameraNameForArtifact(const QString&) const override {
        return QStringLiteral("Desk camera");
    }

    std::optional<QString> sessionId;
    QStringList forgotten;
};

class ArtifactFollowUpTest : public ReceiveFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first, so the fake takes over the session id as it stands
        // afterwards.
        ReceiveFixture::SetUp();
        session.sessionId = sessionId;
    }

    // A descriptor with dimensions, size and capture time filled in. A duration is added for
    // videos alone, as a photo may not have one. The retry flag and the error code keep their
    // defaults, and tests that need them set them afterwards.
    ArtifactDescriptor descriptor(const QString& id, WebcamArtifactStatus status,
                                  RecordKind kind = RecordKind::photo) {
        ArtifactDescriptor artifact;
        artifact.artifactId = id;
        artifact.kind = kind;
        artifact.status = status;
        artifact.capturedAt = Instant::nowUtc();
        artifact.width = 320;
        artifact.height = 240;
        artifact.sizeBytes = 1000;
        if (kind == RecordKind::video)
            artifact.durationMs = 500;
        return artifact;
    }
    // Returns once the follow-up has finished, so the expectations after it see the final state;
    // an error it throws is rethrown here and fails the test.
    void sync(const ArtifactDescriptor& artifact) {
        awaitTask(followUp->syncRemoteArtifactStatus(session, artifact));
    }
    Result cancel(const QString& id) { return awaitTask(followUp->cancelIncomingArtifact(sessionId, id)); }
    // A requested photo whose failed transfer the host may send again, as a short body leaves it.
    QString failedRetryably() {
        // The artifact is first reported as awaiting transfer and then marked failed, the order in
        // which a real transfer would get there.
        const QString id = requestArtifact(RecordKind::photo);
        sync(descriptor(id, WebcamArtifactStatus::awaitingTransfer));
        // The true is what permits the retry; the test of refused retries passes false here.
        awaitTask(followUp->markIncomingArtifactFailed(id, true, sessionId,
                                                       QStringLiteral("artifact-size-mismatch")));
        return id;
    }

    // Starts the media upload of a prepared file and stops sending halfway, once its temporary file is there.
    std::unique_ptr<RawTlsClient> startHalfUpload(const QString& id, const SampleFile& file,
                                                  const QString& token) {
        // The second half of the body is not sent, so the receiver keeps waiting for it and the
        // upload stays in progress.
        std::unique_ptr<RawTlsClient> client = startUpload(id, token, file, file.content.sizeBytes / 2);
        // The receiver works in the event loop, so the upload has to be waited for. An expectation
        // is used because a GoogleTest assertion returns without a value, which this function
        // cannot do.
        EXPECT_TRUE(waitUntil([&] {
            const std::shared_ptr<IncomingArtifactTransfer> transfer =
                receiver->incomingTransfer(sessionId, id);
            // Checked in this order because the transfer may not be there yet, then may have no
            // path yet, and the file may appear after the path.
            return transfer && transfer->tempPath && QFile::exists(*transfer->tempPath);
        }));
        // The caller holds on to the client: later steps read the reply from it or abort its
        // socket.
        return client;
    }

    FakeRemoteSession session;
};

} // namespace

// The mirror may skip steps forward, as here from requested straight to transferring, but a step
// back is ignored.
TEST_F(ArtifactFollowUpTest, MirrorMovesRecordsForwardButNeverCompletes) {
    const QString photoId = requestArtifact(RecordKind::photo);
    sync(descriptor(photoId, WebcamArtifactStatus::transferring));
    EXPECT_EQ(record(photoId).status, RecordStatus::transferring);
    // The name comes from the session, the width from the descriptor: a sync copies details along
    // with the status.
    EXPECT_EQ(record(photoId).webcamName, "Desk camera");
    EXPECT_EQ(record(photoId).width, 320);
    // A stale state changes nothing.
    sync(descriptor(photoId, WebcamArtifactStatus::awaitingTransfer));
    EXPECT_EQ(record(photoId).status, RecordStatus::transferring);

    const QString videoId = requestArtifact(RecordKind::video);
    sync(descriptor(videoId, WebcamArtifactStatus::complete, RecordKind::video));
    // The host calling the video complete does not mean that its file has arrived here. The record
    // goes no further than awaiting transfer, though it takes over the duration; in these tests a
    // record becomes complete after its media upload.
    EXPECT_EQ(record(videoId).status, RecordStatus::awaitingTransfer);
    EXPECT_EQ(record(videoId).durationMs, 500);

    const QString reserved = requestArtifact(RecordKind::photo);
    sync(descriptor(reserved, WebcamArtifactStatus::reserved));
    // A reservation on the host is no progress for the record, which stays as requested.
    EXPECT_EQ(record(reserved).status, RecordStatus::requested);
    // An artifact without a record is not ours to follow.
    sync(descriptor(newOpaqueId(), WebcamArtifactStatus::transferring));
}

TEST_F(ArtifactFollowUpTest, HostGivingUpFailsTheRecord) {
    const QString id = requestArtifact(RecordKind::photo);
    // No error code is set, so the record gets the general "artifact-not-ready".
    ArtifactDescriptor failed = descriptor(id, WebcamArtifactStatus::failed);
    // The host's word on retrying is passed on to the transfer state, as checked below.
    failed.retryAvailable = true;
    sync(failed);
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_EQ(record(id).errorCode, "artifact-not-ready");
    EXPECT_EQ(transferState(id).status, ArtifactTransferStatus::failed);
    EXPECT_TRUE(transferState(id).retryAvailable);

    // A transfer that already ended is left alone.
    const QString canceled = requestArtifact(RecordKind::photo);
    // Only the transfer state is changed here and the record stays requested, so the test can tell
    // that the sync leaves both alone.
    transfers->setArtifactTransferStatus(sessionId, canceled, false, ArtifactTransferStatus::canceled);
    failed.artifactId = canceled;
    // The descriptor still reports a failure, now with a code of the host's own, yet neither the
    // record nor the ended transfer moves.
    failed.stableErrorCode = QStringLiteral("encoder-failed");
    sync(failed);
    EXPECT_EQ(record(canceled).status, RecordStatus::requested);
    EXPECT_EQ(transferState(canceled).status, ArtifactTransferStatus::canceled);
}

// Unlike a failure, a cancellation by the host takes the record away. The transfer state outlives
// it and keeps the outcome with its code.
TEST_F(ArtifactFollowUpTest, HostCancelingRemovesTheRecord) {
    const QString id = requestArtifact(RecordKind::photo);
    sync(descriptor(id, WebcamArtifactStatus::canceled));
    EXPECT_FALSE(records->findRecord(id));
    // Comparing the whole list also shows that the session was told once and about no other
    // artifact.
    EXPECT_EQ(session.forgotten, QStringList{id});
    EXPECT_EQ(transferState(id).status, ArtifactTransferStatus::canceled);
    EXPECT_EQ(transferState(id).stableErrorCode, "transfer-expired");
}

TEST_F(ArtifactFollowUpTest, RetryOnlyWhatMayBeSentAgain) {
    const QString notRetryable = requestArtifact(RecordKind::photo);
    sync(descriptor(notRetryable, WebcamArtifactStatus::awaitingTransfer));
    awaitTask(followUp->markIncomingArtifactFailed(notRetryable, false, sessionId,
                                                   QStringLiteral("invalid-media")));
    const QString notFailed = requestArtifact(RecordKind::photo);
    // Two reasons to refuse: the first has failed for good, the second has not failed at all.
    for (const QString& id : {notRetryable, notFailed}) {
        // The whole record is kept for comparison, so a refused retry may not touch any field of
        // it.
        const RecordEntry before = record(id);
        try {
            awaitTask(followUp->retryFailedDownload(sessionId, id));
            // Reached when the retry throws nothing; without this line such a retry would pass
            // unnoticed.
            ADD_FAILURE() << "retried";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.status(), 409);
            EXPECT_EQ(error.code(), "artifact-not-ready");
        }
        EXPECT_EQ(record(id), before);
    }

    const QString id = failedRetryably();
    // Gives the failed attempt some progress, half of 1000 bytes. A retry starts the file over, so
    // the progress must be back at 0 afterwards and not stay at 0.5.
    progress->setExpectedBytes({{id, 1000}}, sessionId);
    progress->setArtifactProgress(sessionId, id, 0.5);
    awaitTask(followUp->retryFailedDownload(sessionId, id));
    EXPECT_EQ(record(id).status, RecordStatus::awaitingTransfer);
    EXPECT_EQ(record(id).errorCode, std::nullopt);
    // The error is gone from the transfer state as well as from the record, and the transfer may
    // still be retried should it fail again.
    EXPECT_EQ(transferState(id),
              (ArtifactTransferState{id, ArtifactTransferStatus::awaitingTransfer, true, std::nullopt}));
    EXPECT_EQ(progress->progressOfArtifact(sessionId, id), 0.0);
}

TEST_F(ArtifactFollowUpTest, CancelOutcomes) {
    const QString id = requestArtifact(RecordKind::photo);
    EXPECT_EQ(cancel(id), Result::canceled);
    // Canceling twice is no error: the second call learns that it came late. The call after it
    // names a session that does not exist, and is told so even though the artifact id is a known
    // one.
    EXPECT_EQ(cancel(id), Result::alreadyCanceled);
    EXPECT_EQ(awaitTask(followUp->cancelIncomingArtifact(newOpaqueId(), id)), Result::notActive);

    // A recording cannot be canceled by the status machine; it fails rather than wait forever.
    const QString recording = requestArtifact(RecordKind::video);
    sync(descriptor(recording, WebcamArtifactStatus::recording, RecordKind::video));
    // An assertion, since the point of the next steps is lost unless the record really is
    // recording.
    ASSERT_EQ(record(recording).status, RecordStatus::recording);
    // The caller is told the same as for a photo; the difference shows in the record, which stays
    // and is failed instead.
    EXPECT_EQ(cancel(recording), Result::canceled);
    EXPECT_EQ(record(recording).status, RecordStatus::failed);
    EXPECT_EQ(record(recording).errorCode, "transfer-expired");

    const QString done = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    const RawReply prepared = prepare(manifestFor(done, RecordKind::photo, file));
    // The upload must have succeeded before the cancellation, or the answer below would be about
    // an unfinished transfer.
    ASSERT_EQ(uploadFile(Kind::media, done, tokenOf(prepared, Kind::media), file).status, 200);
    EXPECT_EQ(cancel(done), Result::alreadyComplete);
    // A cancellation that comes after the end does not undo a finished record.
    EXPECT_EQ(record(done).status, RecordStatus::complete);
}

// A cancellation waits for the running upload, which ends without leaving anything behind.
TEST_F(ArtifactFollowUpTest, CancelStopsARunningUpload) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("big.jpg"), {1600, 1200});
    const RawReply prepared = prepare(manifestFor(id, RecordKind::photo, file));
    const std::unique_ptr<RawTlsClient> client = startHalfUpload(id, file, tokenOf(prepared, Kind::media));
    // The path is copied before the cancellation, because the transfer it is read from is gone
    // afterwards.
    const QString tempPath = *receiver->incomingTransfer(sessionId, id)->tempPath;

    // By the time this returns the upload has ended, so the checks below look at once and wait for
    // nothing.
    EXPECT_EQ(cancel(id), Result::canceled);
    EXPECT_FALSE(QFile::exists(tempPath));
    EXPECT_FALSE(records->findRecord(id));
    EXPECT_EQ(receiver->incomingTransfer(sessionId, id), nullptr);
    EXPECT_EQ(receiver->uploadsInProgress(), 0);
    // The sender gets a proper reply although it sent only half of the body, and learns from the
    // code why its upload ended.
    const RawReply reply = client->readReply(30000);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(codeOf(reply), "transfer-expired");
    EXPECT_EQ(recordsFiles(), QStringList());
    // The file name set aside for the photo is given back too, not just the file removed.
    EXPECT_TRUE(transfers->reservedMediaNames().isEmpty());
}

// The lease's expiry stops what runs and fails what the session was still to bring: no record waits
// for a transfer that can no longer come.
TEST_F(ArtifactFollowUpTest, ExpiryFailsWhatItLeavesBehind) {
    // Three artifacts of one session at different stages: a video in the middle of its upload, a
    // photo still to come and a photo already received.
    const QString uploading = requestArtifact(RecordKind::video);
    const QString waiting = requestArtifact(RecordKind::photo);
    const QString done = requestArtifact(RecordKind::photo);
    sync(descriptor(waiting, WebcamArtifactStatus::awaitingTransfer));

    const SampleFile still = photo(QStringLiteral("done.jpg"));
    const RawReply donePrepared = prepare(manifestFor(done, RecordKind::photo, still));
    // This upload has to end before the video's begins, since a session may run one upload at a
    // time.
    ASSERT_EQ(uploadFile(Kind::media, done, tokenOf(donePrepared, Kind::media), still).status, 200);

    const SampleFile media = video(QStringLiteral("v.mp4"), {640, 480}, 30);
    const SampleFile cover = poster(QStringLiteral("cover.jpg"));
    const RawReply prepared = prepare(manifestFor(uploading, RecordKind::video, media, cover));
    // The poster arrives in full before the media starts, so the expiry has a finished file of an
    // unfinished video to clear away.
    ASSERT_EQ(uploadFile(Kind::poster, uploading, tokenOf(prepared, Kind::poster), cover, 3).status, 200);
    const std::unique_ptr<RawTlsClient> client =
        startHalfUpload(uploading, media, tokenOf(prepared, Kind::media));

    awaitTask(transfers->expireTransferLease(sessionId));
    EXPECT_EQ(record(uploading).status, RecordStatus::failed);
    EXPECT_EQ(record(uploading).errorCode, "transfer-expired");
    EXPECT_EQ(record(waiting).status, RecordStatus::failed);
    EXPECT_EQ(record(done).status, RecordStatus::complete);
    // The one file left is the finished photo. Neither the video's poster nor its half-written
    // media remains.
    EXPECT_EQ(recordsFiles(), QStringList{*record(done).mediaFileName});
    EXPECT_EQ(receiver->uploadsInProgress(), 0);
    EXPECT_FALSE(transfers->leaseOf(sessionId));
    // The interrupted sender is answered as well, with a conflict.
    EXPECT_EQ(client->readReply(30000).status, 409);
}

TEST_F(ArtifactFollowUpTest, UploadLimits) {
    const SampleFile file = photo(QStringLiteral("big.jpg"), {1600, 1200});
    const QString first = requestArtifact(RecordKind::photo);
    const QString second = requestArtifact(RecordKind::photo);
    // Both manifests are prepared before an upload runs, so the second artifact has a valid token
    // and is refused for the running upload alone.
    const RawReply firstPrepared = prepare(manifestFor(first, RecordKind::photo, file));
    const RawReply secondPrepared = prepare(manifestFor(second, RecordKind::photo, file));
    const std::unique_ptr<RawTlsClient> running =
        startHalfUpload(first, file, tokenOf(firstPrepared, Kind::media));

    // One upload per session.
    RawReply reply = uploadFile(Kind::media, second, tokenOf(secondPrepared, Kind::media), file, 8);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(codeOf(reply), "upload-in-progress");
    // The refusal leaves the record waiting and does not fail it, so no retry is needed before the
    // next attempt.
    EXPECT_EQ(record(second).status, RecordStatus::awaitingTransfer);
    // The refusal cost the token nothing: once the first has ended, the second comes.
    running->socket().abort();
    // Aborting closes the client's end; the receiver notices later, in the event loop. Without
    // this wait the second upload could be refused again.
    ASSERT_TRUE(waitUntil([this] { return receiver->uploadsInProgress() == 0; }, 60000));
    // Uses the token of the refused attempt once more, without preparing again.
    EXPECT_EQ(uploadFile(Kind::media, second, tokenOf(secondPrepared, Kind::media), file, 9).status, 200);
}
