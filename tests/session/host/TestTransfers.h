#pragma once

#include "captures/transfer/ArtifactTransferLeases.h"

#include <QHash>
#include <QList>

// The transfer layer of this build with its hand-offs recorded. By default a hand-off is refused, as
// the layer itself refuses it; with `accepting` set it is taken, and the test can then report the
// transfer's progress as the sender side would.
class TestTransfers : public ArtifactTransferLeases {
public:
    QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact, ArtifactProgressCallback progress) override {
        handedOff.append(artifact);
        progressOf.insert(artifact.artifactId, progress);
        if (!accepting)
            co_await ArtifactTransferLeases::handOffCapturedArtifact(std::move(artifact), std::move(progress));
    }

    bool accepting = false;
    QList<CapturedArtifact> handedOff;
    QHash<QString, ArtifactProgressCallback> progressOf;
};
