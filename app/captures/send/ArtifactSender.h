#pragma once

#include "captures/send/ArtifactSenderContext.h"
#include "captures/send/OutgoingArtifactTransfer.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/transfer/SessionTransferJobs.h"
#include "core/async/Completion.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>

class PeerCertificatePins;
class PeerHttpClient;
class ProfileTrace;
class TransferStageTimer;

// Pushes the host sessions' captures to their controllers: one queue and one send loop per session, a
// prepare request with the manifest, then the poster and the media streamed from disk with the
// prepare's one-use tokens. A failed attempt is retried after 2 s, three attempts in a row; after that
// the artifact is failed and, while a retry is possible, the controller's status is polled every 5 s so
// that its user's retry sends it again. Every status change and the media progress go back to the
// session engine. Owned by the ArtifactTransferNotifier; used on the UI thread.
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

    std::shared_ptr<const OutgoingArtifactTransfer> jobOf(const QString& sessionId,
                                                          const QString& artifactId) const;
    bool isPolling(const QString& sessionId, const QString& artifactId) const;

private:
    using Job = std::shared_ptr<OutgoingArtifactTransfer>;

    QCoro::Task<void> prepareOutgoingArtifact(CapturedArtifact artifact, ArtifactProgressCallback onProgress);
    void startSendLoop(const QString& sessionId);
    QCoro::Task<void> runSendLoop(QString sessionId, quint64 loop, Completion done);
    QCoro::Task<void> runSendQueue(QString sessionId);
    QCoro::Task<void> sendArtifact(Job job);
    QCoro::Task<void> uploadArtifactContent(Job job, QString leaseToken, ArtifactContentKind kind,
                                            QString path, ArtifactContent content, QString uploadToken);
    void completeArtifact(const Job& job);
    void endCanceledArtifact(const Job& job);
    void cancelOutgoingTransfer(const Job& job);
    void deleteWorkingFiles(const Job& job, bool captureFiles);
    void scheduleStatusPoll(const Job& job);
    QCoro::Task<void> pollReceiverStatus(Job job);
    void dropPollTimer(const QString& key);
    bool hasValidLease(const QString& sessionId) const;
    QList<QPair<QByteArray, QByteArray>> requestHeaders(const Job& job, const QString& leaseToken) const;
    void pinPeer(const Job& job);
    std::shared_ptr<ProfileTrace> artifactTrace(const Job& job, const QString& scope) const;

    ArtifactTransferNotifier& transfers_;
    ArtifactSenderContext& context_;
    PeerHttpClient& transferClient_;
    PeerHttpClient& statusClient_;
    PeerCertificatePins& pins_;
    bool profiling_;
    Timings timings_;

    QHash<QString, Job> outgoingTransfers_;
    QHash<QString, QStringList> sendQueues_;
    QSet<QString> runningSendLoops_;
    // The running loop of each session, by a number of its own, and its end.
    QHash<QString, std::pair<quint64, Completion>> sendLoopCompletions_;
    quint64 loopCount_ = 0;
    QHash<QString, std::shared_ptr<QTimer>> pollTimers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
