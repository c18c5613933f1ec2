#pragma once

#include "captures/media/MediaProbe.h"
#include "captures/receive/IncomingArtifactTransfer.h"
#include "captures/receive/UploadRequestHeaders.h"
#include "captures/transfer/ArtifactPrepareReply.h"
#include "captures/transfer/ArtifactTransferStatusDocument.h"
#include "captures/transfer/SessionTransferJobs.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

class ArtifactTransferNotifier;
class MethodChannel;
class RecordsNotifier;
class RequestBody;
class StorageMargins;
struct RecordEntry;

// The controller's side of artifact transfers: the hosts' prepares, the uploads of their posters and
// media, the status they read, and the end of a session's incoming transfers when its lease expires.
// Keeps one IncomingArtifactTransfer per artifact key and admits at most one part per artifact, one
// upload per session and two uploads in the whole application. Used on the UI thread.
class ArtifactReceiver : public SessionTransferJobs {
public:
    static constexpr int maxUploadsInProgress = 2;
    static constexpr int uploadStopLimitMs = 30000;

    struct Dependencies {
        ArtifactTransferNotifier& transfers;
        RecordsNotifier& records;
        StorageMargins& margins;
        // The host program, which probes the received media and reports the free space.
        MethodChannel& runner;
        // How long the host program may take to probe one file.
        int probeLimitMs = mediaProbeLimitMs;
    };

    explicit ArtifactReceiver(Dependencies dependencies);
    ~ArtifactReceiver() override;

    ArtifactTransferNotifier& transfers() const { return transfers_; }
    RecordsNotifier& records() const { return records_; }
    StorageMargins& margins() const { return margins_; }
    MethodChannel& runner() const { return runner_; }
    int probeLimitMs() const { return probeLimitMs_; }

    // Whether the session has a live receiving lease for that pair id that reserved the artifact, and
    // the bearer token hashes to the lease's token hash (compared in constant time).
    bool verifyTransferLease(const QString& artifactId, const QString& pairId, const QString& sessionId,
                             const QString& bearerToken) const;

    // Admits an artifact: matches its record, checks the free space once, names its files and hands out
    // fresh one-use upload tokens (a token of an earlier prepare is refused from then on).
    QCoro::Task<ArtifactPrepareReply> prepareIncomingArtifact(ArtifactManifest manifest, QString pairId,
                                                              QString sessionId, QString bearerToken);

    // The artifact's transfer as the host reads it; 404 "session-not-found", 401 "transfer-expired" or
    // 404 "artifact-not-found".
    ArtifactTransferStatusDocument transferStatusDocument(const QString& sessionId,
                                                          const QString& artifactId) const;

    // Receives one part of a prepared artifact from the body and answers the artifact's status; every
    // refusal or failure is an ApiError.
    QCoro::Task<ArtifactTransferStatusDocument>
    receiveArtifactContent(QString artifactId, std::shared_ptr<RequestBody> body, ArtifactContentKind kind,
                           UploadRequestHeaders headers, QString pairId, QString sessionId,
                           QString bearerToken);

    // The artifact's incoming transfer, if it has one.
    std::shared_ptr<IncomingArtifactTransfer> incomingTransfer(const QString& sessionId,
                                                               const QString& artifactId) const;
    // Stops the transfer's upload in progress (no further upload of it is accepted) and waits until
    // that upload has finished its clean-up, or uploadStopLimitMs at most: an upload stuck on the disk
    // or on the host program must not hold a cancellation or an expiry. Such an upload ends as canceled
    // whenever it goes on, and deletes what it placed.
    static QCoro::Task<void> stopIncomingUpload(std::shared_ptr<IncomingArtifactTransfer> transfer);
    // Deletes what the transfer left that is not committed and forgets it.
    void cleanupIncomingTransfer(const QString& sessionId, const QString& artifactId,
                                 const std::shared_ptr<IncomingArtifactTransfer>& transfer);

    int uploadsInProgress() const { return uploadsInProgress_; }
    bool isUploading(const QString& sessionId) const { return uploadingSessions_.contains(sessionId); }

    QCoro::Task<void> endSessionTransfers(QString sessionId) override;
    void disposeTransfers() override;
    std::optional<TransferJobFacts> transferJobFacts(const QString& artifactKey) const override;

private:
    friend class ArtifactUpload;

    QCoro::Task<void> createIncomingTransfer(ArtifactManifest manifest, QString sessionId,
                                             RecordEntry record);
    QCoro::Task<void> prepareRecordForTransfer(QString sessionId, ArtifactManifest manifest);
    ArtifactPrepareReply answerCompleteRecord(const ArtifactManifest& manifest, const QString& sessionId,
                                              const RecordEntry& record);
    bool uploadSlotFree(const IncomingArtifactTransfer& transfer, const QString& sessionId) const;
    QCoro::Task<void> failRecordsLeftBehind(QString sessionId);

    ArtifactTransferNotifier& transfers_;
    RecordsNotifier& records_;
    StorageMargins& margins_;
    MethodChannel& runner_;
    int probeLimitMs_;
    QHash<QString, std::shared_ptr<IncomingArtifactTransfer>> incomingTransfers_;
    QSet<QString> uploadingSessions_;
    int uploadsInProgress_ = 0;
};
