#pragma once

#include "artifacts/CaptureResult.h"
#include "artifacts/RecordEnums.h"
#include "artifacts/TransferEnums.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class WebcamSessionNotifier;

// Hands the host session's finished captures to the transfer layer and mirrors each one's transfer
// progress into the document. A capture that will never be sent gives its place in the lease back,
// so that failures cannot use up the session's room for captures.
class HostArtifactHandOff {
public:
    explicit HostArtifactHandOff(WebcamSessionNotifier& engine);

    // When the transfer layer refuses the capture, the artifact fails with "artifact-not-ready" and
    // its reservation is given back.
    QCoro::Task<void> handOff(QString sessionId, QString artifactId, RecordKind kind, CaptureResult capture);
    void onArtifactTransferProgress(const QString& sessionId, const QString& artifactId,
                                    ArtifactTransferStatus status, double progress, bool retryAvailable,
                                    const std::optional<QString>& code);
    void releaseReservation(const QString& sessionId, const QString& artifactId);

private:
    WebcamSessionNotifier& engine_;
};
