#pragma once

#include "artifacts/ArtifactTransferLayer.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What a job of one side tells about its artifact, for the transfer traces: each may be unknown.
struct TransferJobFacts {
    std::optional<QString> device;        // the peer's alias
    std::optional<QString> mediaFileName; // the record media name the job writes
    std::optional<RecordKind> kind;
    std::optional<qint64> fileBytes; // the media's size in bytes
};

// What a side of the transfer layer keeps per session, ended by a lease's expiry or by disposal.
class SessionTransferJobs {
public:
    virtual ~SessionTransferJobs() = default;
    virtual QCoro::Task<void> endSessionTransfers(QString sessionId) = 0; // steps of the expiry for this side
    virtual void disposeTransfers() = 0;                                  // release without deleting files
    // The facts of this side's job under the artifact key; none when this side has no such job.
    virtual std::optional<TransferJobFacts> transferJobFacts(const QString& artifactKey) const {
        Q_UNUSED(artifactKey);
        return std::nullopt;
    }
};

// The sending side: it also takes the host session's finished captures over.
class OutgoingTransferJobs : public SessionTransferJobs {
public:
    // Completes once the artifact is queued for sending; see ArtifactTransferLayer.
    virtual QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact,
                                                      ArtifactProgressCallback progress) = 0;
};
