#pragma once

#include "artifacts/ArtifactDescriptor.h"
#include "artifacts/TransferEnums.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class ArtifactReceiver;
class RemoteArtifactSession;

// The controller's follow-up of what its hosts capture for it: mirrors each artifact the host lists into
// its record (never completing it: only the receiver's verified commit does), and carries the user's
// retry and cancel back to the transfer. Used on the UI thread.
class ArtifactFollowUp {
public:
    explicit ArtifactFollowUp(std::shared_ptr<ArtifactReceiver> receiver);

    ArtifactReceiver& receiver() const { return *receiver_; }

    // Moves the artifact's record along the host's progress, fails it when the host gave up and cancels
    // it when the host canceled it. The records store's errors propagate.
    QCoro::Task<void> syncRemoteArtifactStatus(RemoteArtifactSession& session, ArtifactDescriptor descriptor);
    // The host gave the artifact up: its record and transfer state fail with the host's code.
    QCoro::Task<void> markIncomingArtifactFailed(QString artifactId, bool retryAvailable, QString sessionId,
                                                 QString code);
    // Reopens a failed, retryable download, so that the host's status poll sends it again; 409
    // "artifact-not-ready" for anything else.
    QCoro::Task<void> retryFailedDownload(QString sessionId, QString artifactId);
    // Stops the artifact's upload, deletes its files and removes its record.
    QCoro::Task<ArtifactTransferCancelResult> cancelIncomingArtifact(QString sessionId, QString artifactId);

private:
    std::shared_ptr<ArtifactReceiver> receiver_;
};
