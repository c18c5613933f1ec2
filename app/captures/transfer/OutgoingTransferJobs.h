#pragma once

#include "artifacts/ArtifactTransferLayer.h"
#include "captures/transfer/SessionTransferJobs.h"

#include <QCoro/QCoroTask>

// The sending side: it also takes the host session's finished captures over.
class OutgoingTransferJobs : public SessionTransferJobs {
public:
    // Completes once the artifact is queued for sending; see ArtifactTransferLayer.
    virtual QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact,
                                                      ArtifactProgressCallback progress) = 0;
};
