#pragma once

#include "artifacts/TransferEnums.h"
#include "core/wire/Instant.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

// Where one artifact's transfer stands within its lease.
struct ArtifactTransferState {
    QString artifactId;
    ArtifactTransferStatus status = ArtifactTransferStatus::reserved;
    bool retryAvailable = false;
    std::optional<QString> stableErrorCode = std::nullopt;

    friend bool operator==(const ArtifactTransferState&, const ArtifactTransferState&) = default;
};

// The authority to transfer the captures of one webcam session between its host and its controller.
// A value: every change makes a changed copy (Qt's containers share their data until written).
struct ArtifactTransferLease {
    QString sessionId;
    QString pairId;
    ArtifactTransferLeaseRole role = ArtifactTransferLeaseRole::sendingCapture;
    QSet<QString> reservedArtifactIds;
    QSet<QString> activeArtifactIds; // a subset of the reserved ids
    QHash<QString, ArtifactTransferState> transfers;
    Instant createdAt;
    std::optional<Instant> expiresAt = std::nullopt;

    friend bool operator==(const ArtifactTransferLease&, const ArtifactTransferLease&) = default;
};
