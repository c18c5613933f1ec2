#pragma once

#include "artifacts/ArtifactTransferLayer.h"
#include "captures/records/RecordEntry.h"
#include "captures/transfer/ArtifactTransferLease.h"
#include "captures/transfer/OutgoingTransferJobs.h"
#include "captures/transfer/SessionTransferJobs.h"
#include "captures/transfer/TransferProgressNotifier.h"
#include "core/Notifier.h"
#include "core/log/ProfileTrace.h"
#include "core/log/TraceFields.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class NetworkLogNotifier;

// Every transfer lease of this installation, as one list: the sending leases of the host sessions
// and the receiving leases of the controller sessions. A lease admits at most 100 unfinished artifact
// ids and 8 active transfers, keeps the computer awake while any of its transfers is active, and
// outlives its session by 30 minutes; its expiry ends the session's sending and receiving jobs, which
// live in objects of their own (SessionTransferJobs) that this notifier owns. Used on the UI thread.
class ArtifactTransferNotifier : public Notifier<QList<ArtifactTransferLease>>, public ArtifactTransferLayer {
public:
    static constexpr int maxReserved = 100;
    static constexpr int maxActive = 8;

    struct Dependencies {
        TransferProgressNotifier& progress;
        // The network log that turns transfer traces into its lines; none: traces go nowhere.
        NetworkLogNotifier* networkLog = nullptr;
        // The record entry with that id on this computer, when the records store has one.
        std::function<std::optional<RecordEntry>(const QString& id)> recordOf = {};
        // Adds (true) or removes a keep-awake reason.
        std::function<void(const QString& reason, bool active)> setKeepAwakeReason = {};
        std::chrono::milliseconds expiryDelay = std::chrono::minutes(30);
        std::function<Instant()> now = &Instant::nowUtc;
    };

    explicit ArtifactTransferNotifier(Dependencies dependencies);
    ~ArtifactTransferNotifier() override;

    // The sending and the receiving side; each expiry ends the sender's jobs, then the receiver's.
    void setSendingJobs(std::shared_ptr<OutgoingTransferJobs> jobs);
    void setReceivingJobs(std::shared_ptr<SessionTransferJobs> jobs);

    // Host: a sending lease, keeping the token itself as the sender's bearer token; 409 "webcam-busy".
    void addSendingLease(const QString& pairId, const QString& leaseToken, const QString& sessionId) override;
    // Controller: a receiving lease, keeping only the token's hash; 409 "webcam-busy".
    void registerReceivingLease(const QString& pairId, const QString& leaseToken,
                                const QString& sessionId) override;
    void reserveArtifactInLease(const QString& sessionId, const QString& artifactId) override;
    // The artifact no longer counts as active; its reservation and state stay.
    void removeActiveArtifact(const QString& sessionId, const QString& artifactId);
    // Undoes a reservation that never got a transfer job on either side.
    void releaseArtifactReservation(const QString& sessionId, const QString& artifactId) override;
    // Whether the lease has an expiry time and now is strictly after it.
    bool isLeaseExpired(const ArtifactTransferLease& lease) const;
    // The session's lease; 404 "session-not-found" without one, 401 "transfer-expired" past its expiry.
    ArtifactTransferLease requireLease(const QString& sessionId) const;
    // The session's lease, if it has one.
    std::optional<ArtifactTransferLease> leaseOf(const QString& sessionId) const;
    // Replaces the artifact's transfer state (nothing without a lease); a changed status finishes the
    // artifact's trace with "queued", "completed", "failed" or "canceled". A given progress goes to the
    // transfer progress first. A code is kept only when given in this call.
    void setArtifactTransferStatus(const QString& sessionId, const QString& artifactId, bool retryAvailable,
                                   ArtifactTransferStatus status,
                                   std::optional<double> progress = std::nullopt,
                                   std::optional<QString> stableErrorCode = std::nullopt,
                                   bool clearStableErrorCode = false);
    void scheduleLeaseExpiry(const QString& sessionId) override;
    QCoro::Task<void> expireTransferLease(QString sessionId) override;
    QCoro::Task<void> expireAllTransferLeases() override;
    QCoro::Task<void> expireTransferLeasesOfPeer(QString pairId) override;
    QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact,
                                              ArtifactProgressCallback progress) override;

    // A "Transfer" trace of the network log with device, filename, kind and fileBytes completed from the
    // artifact's jobs and record; fields: scope, session, artifact, direction and more.
    std::shared_ptr<ProfileTrace> createTransferTrace(const TraceFields& fields) const;

    // Releases everything without deleting a file or logging a trace.
    void dispose();

    // The lease token of a sending lease, the sender's bearer token.
    std::optional<QString> leaseTokenOf(const QString& sessionId) const;
    // The SHA-256 of each session's lease token, on both ends.
    const QHash<QString, QString>& leaseTokenHashes() const { return leaseTokenHashes_; }
    // Whether the token hashes to the session's stored hash; compared in constant time.
    bool leaseTokenMatches(const QString& sessionId, QStringView token) const;
    // Record media names handed out and not yet committed, so that no two jobs choose one name.
    QSet<QString>& reservedMediaNames() { return reservedMediaNames_; }
    TransferProgressNotifier& progress() const { return progress_; }
    Instant now() const { return now_(); }
    bool hasExpiryTimer(const QString& sessionId) const { return expiryTimers_.contains(sessionId); }

private:
    void registerLease(const QString& pairId, const QString& leaseToken, const QString& sessionId,
                       ArtifactTransferLeaseRole role);
    int indexOfLease(const QString& sessionId) const;
    void replaceTransferLease(int index, const ArtifactTransferLease& lease);
    void setKeepAwake(const QString& sessionId, bool active) const;
    void releaseJobs();
    void dropExpiryTimer(const QString& sessionId);
    std::optional<TransferJobFacts> jobFacts(const std::shared_ptr<SessionTransferJobs>& side,
                                             const QString& key) const;

    TransferProgressNotifier& progress_;
    NetworkLogNotifier* networkLog_;
    std::function<std::optional<RecordEntry>(const QString&)> recordOf_;
    std::function<void(const QString&, bool)> setKeepAwakeReason_;
    std::chrono::milliseconds expiryDelay_;
    std::function<Instant()> now_;

    std::shared_ptr<OutgoingTransferJobs> sending_;
    std::shared_ptr<SessionTransferJobs> receiving_;
    QHash<QString, std::shared_ptr<QTimer>> expiryTimers_;
    QHash<QString, QString> leaseTokenHashes_;
    QHash<QString, QString> leaseTokens_;
    QSet<QString> reservedMediaNames_;
};
