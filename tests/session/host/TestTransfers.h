#pragma once

#include "captures/transfer/ArtifactTransferNotifier.h"

#include <QHash>
#include <QList>
#include <stdexcept>

// The progress notifier that the transfers below report to, made before them.
struct TestTransferProgress {
    TransferProgressNotifier progressNotifier;
};

// The transfer layer without a sender, with its hand-offs recorded. By default a hand-off is refused,
// as the layer refuses it without a sender; with `accepting` set it is taken, and the test can then
// report the transfer's progress as the sender side would. Keep-awake reasons are recorded, not acted on.
class TestTransfers : private TestTransferProgress, public ArtifactTransferNotifier {
public:
    TestTransfers()
        : ArtifactTransferNotifier({.progress = progressNotifier,
                                    .setKeepAwakeReason = [this](const QString& reason, bool active) {
                                        if (active)
                                            keepAwake.insert(reason);
                                        else
                                            keepAwake.remove(reason);
                                    }}) {}

    QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact,
                                              ArtifactProgressCallback progress) override {
        handedOff.append(artifact);
        progressOf.insert(artifact.artifactId, progress);
        if (!accepting)
            co_await ArtifactTransferNotifier::handOffCapturedArtifact(std::move(artifact),
                                                                       std::move(progress));
    }

    QCoro::Task<void> expireTransferLeasesOfPeer(QString pairId) override {
        if (failPeerExpiry)
            throw std::runtime_error("the leases could not be expired");
        co_await ArtifactTransferNotifier::expireTransferLeasesOfPeer(std::move(pairId));
    }

    bool hasLease(const QString& sessionId) const { return leaseOf(sessionId).has_value(); }
    std::optional<Instant> leaseExpiry(const QString& sessionId) const {
        const auto lease = leaseOf(sessionId);
        return lease ? lease->expiresAt : std::nullopt;
    }
    qsizetype reservedCount(const QString& sessionId) const {
        const auto lease = leaseOf(sessionId);
        return lease ? lease->reservedArtifactIds.size() : 0;
    }

    bool accepting = false;
    bool failPeerExpiry = false;
    QList<CapturedArtifact> handedOff;
    QHash<QString, ArtifactProgressCallback> progressOf;
    QSet<QString> keepAwake;
};
