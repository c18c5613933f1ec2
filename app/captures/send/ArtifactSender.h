#pragma once

#include "captures/send/ArtifactSenderContext.h"
#include "captures/send/ArtifactUploader.h"
#include "captures/send/OutgoingArtifactTransfer.h"
#include "captures/send/ReceiverStatusPoll.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/transfer/OutgoingTransferJobs.h"
#include "core/async/Completion.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <memory>

class PeerCertificatePins;
class PeerHttpClient;
class ProfileTrace;

// Pushes the host sessions' captures to their controllers: one queue and one send loop per session, each
// artifact sent by the uploader. A failed attempt is retried after 2 s, three attempts in a row; after
// that the artifact is failed and, while a retry is possible, the status poll asks the controller every
// 5 s so that its user's retry sends it again. Every status change and the media progress go back to
// the session engine. Owned by the ArtifactTransferNotifier; used on the UI thread.
class ArtifactSender : public OutgoingTransferJobs {
public:
    struct Timings {
        std::chrono::milliseconds retryDelay = std::chrono::seconds(2);
        std::chrono::milliseconds pollPeriod = std::chrono::seconds(5);
        // Media progress reaches the engine at most this often (the last chunk always).
        std::chrono::microseconds progressInterval = std::chrono::milliseconds(100);
    };
    struct Dependencies {
        ArtifactTransferNotifier& transfers;
        ArtifactSenderContext& context;
        PeerHttpClient& transferClient; // prepare and uploads
        PeerHttpClient& statusClient;   // status polls, each bounded by the poll period
        PeerCertificatePins& pins;
        bool profiling = false;
        Timings timings = {};
    };

    static constexpr int maxAttempts = 3;

    explicit ArtifactSender(Dependencies dependencies);
    ~ArtifactSender() override;

    QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact,
                                              ArtifactProgressCallback progress) override;
    QCoro::Task<void> endSessionTransfers(QString sessionId) override;
    void disposeTransfers() override;
    std::optional<TransferJobFacts> transferJobFacts(const QString& artifactKey) const override;

    // Queues the artifact again when its job is still live; 404 "artifact-not-found" otherwise.
    void requestResend(const QString& sessionId, const QString& artifactId);
    // The controller's user canceled the artifact: it is never sent again, and the session reports it
    // canceled rather than failed with a retry that would never come.
    void endCanceledArtifact(const std::shared_ptr<OutgoingArtifactTransfer>& job);

    std::shared_ptr<const OutgoingArtifactTransfer> jobOf(const QString& sessionId,
                                                          const QString& artifactId) const;
    bool isPolling(const QString& sessionId, const QString& artifactId) const;

private:
    using Job = std::shared_ptr<OutgoingArtifactTransfer>;
    // The files an artifact is sent from: the capture's own, or its copies in this computer's records.
    struct SentFiles {
        QString mediaPath;
        std::optional<QString> posterPath;
        bool keptLocally = false; // the copies are this computer's own records: never deleted
    };

    QCoro::Task<void> prepareOutgoingArtifact(CapturedArtifact artifact, ArtifactProgressCallback onProgress);
    // Throws 401 "transfer-expired" unless the session's lease sends this artifact.
    void requireSendingLease(const CapturedArtifact& artifact) const;
    // With keep_local_copies, copies the capture into this computer's records and sends the copies.
    QCoro::Task<SentFiles> keepLocalCopy(CapturedArtifact artifact);
    // Writes the manifest beside the capture files; deletes it again when the sender or the lease ended
    // meanwhile, and throws then.
    QCoro::Task<QString> writeManifest(CapturedArtifact artifact, ArtifactManifest manifest, SentFiles files);
    void queueArtifact(const CapturedArtifact& artifact, const ArtifactManifest& manifest,
                       const SentFiles& files, const QString& manifestPath,
                       ArtifactProgressCallback onProgress);
    void startSendLoop(const QString& sessionId);
    QCoro::Task<void> runSendLoop(QString sessionId, quint64 loop, Completion done);
    QCoro::Task<void> runSendQueue(QString sessionId);
    // After a failed attempt: reports it and retries, polls or gives up; false when the loop must stop.
    QCoro::Task<bool> handleFailedAttempt(Job job, std::optional<QString> code);
    void completeArtifact(const Job& job);
    void cancelOutgoingTransfer(const Job& job);
    void deleteWorkingFiles(const Job& job, bool captureFiles);
    std::shared_ptr<ProfileTrace> artifactTrace(const Job& job, const QString& scope) const;

    ArtifactTransferNotifier& transfers_;
    ArtifactSenderContext& context_;
    Timings timings_;
    ArtifactUploader uploader_;
    ReceiverStatusPoll poll_;

    QHash<QString, Job> outgoingTransfers_;
    QHash<QString, QStringList> sendQueues_;
    QSet<QString> runningSendLoops_;
    // The running loop of each session, by a number of its own, and its end.
    QHash<QString, std::pair<quint64, Completion>> sendLoopCompletions_;
    quint64 loopCount_ = 0;
    // Done once the jobs are released: ends the waits between attempts at once.
    Completion disposed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
