#pragma once

#include "captures/transfer/ArtifactTransferLayer.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <memory>

// The transfer layer as far as this build has it: the sending leases of host sessions, kept in memory
// with their reservations and expiry timers. There is no sender yet, so a hand-off is refused and the
// capture stays on this computer.
class ArtifactTransferLeases : public ArtifactTransferLayer {
public:
    static constexpr int maxReserved = 100;
    static constexpr int maxActive = 8;

    explicit ArtifactTransferLeases(std::chrono::milliseconds expiryDelay = std::chrono::minutes(30));
    ~ArtifactTransferLeases() override;

    void addSendingLease(const QString& pairId, const QString& leaseToken, const QString& sessionId) override;
    void reserveArtifactInLease(const QString& sessionId, const QString& artifactId) override;
    void releaseArtifactReservation(const QString& sessionId, const QString& artifactId) override;
    void scheduleLeaseExpiry(const QString& sessionId) override;
    QCoro::Task<void> expireTransferLease(QString sessionId) override;
    QCoro::Task<void> expireTransferLeasesOfPeer(QString pairId) override;
    QCoro::Task<void> expireAllTransferLeases() override;
    QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact, ArtifactProgressCallback progress) override;

    bool hasLease(const QString& sessionId) const { return leases_.contains(sessionId); }
    // When the session's lease ends, once its end is scheduled.
    std::optional<Instant> leaseExpiry(const QString& sessionId) const;
    qsizetype reservedCount(const QString& sessionId) const;

private:
    struct Lease {
        QString pairId;
        QString tokenHash;
        QString token; // presented by the sender as its bearer token
        QSet<QString> reserved;
        QSet<QString> active;
        Instant createdAt;
        std::optional<Instant> expiresAt;
        std::shared_ptr<QTimer> expiry;
    };

    std::chrono::milliseconds expiryDelay_;
    QHash<QString, Lease> leases_;
};
