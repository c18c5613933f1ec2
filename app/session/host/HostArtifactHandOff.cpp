/*
 * Builds a transfer order from an incoming session and its listed artifact, awaits the transfer
 * layer, and writes progress back into the session's document through the engine's lifecycle.
 * handOff supplies the callback that feeds onArtifactTransferProgress; a failed hand-off releases
 * the reservation and marks the artifact failed. The session is looked up again by id after the
 * await, because neither it nor the engine is sure to outlast the wait.
 */
#include "session/host/HostArtifactHandOff.h"

#include "core/ConsoleLog.h"
#include "session/Loggers.h"
#include "session/host/HostArtifacts.h"
#include "session/host/WebcamSessionNotifier.h"
#include "session/model/SessionTransitions.h"

HostArtifactHandOff::HostArtifactHandOff(WebcamSessionNotifier& engine)
    : engine_(engine) {}

QCoro::Task<void> HostArtifactHandOff::handOff(QString sessionId, QString artifactId, RecordKind kind,
                                               CaptureResult capture) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    const ArtifactDescriptor* listed = session ? session->state.artifact(artifactId) : nullptr;
    // Covers a missing session as well as an unlisted artifact: with nothing to send, the reserved
    // place goes back at once.
    if (!listed) {
        releaseReservation(sessionId, artifactId);
        co_return;
    }
    CapturedArtifact artifact;
    artifact.artifactId = artifactId;
    artifact.pairId = session->outgoingPairId;
    artifact.capturedAt = listed->capturedAt.value_or(Instant::nowUtc());
    artifact.controller = session->controller;
    artifact.kind = kind;
    artifact.capture = std::move(capture);
    artifact.quality = listed->quality;
    artifact.sessionId = sessionId;
    artifact.webcamName = session->state.selectedCameraName;
    const std::shared_ptr<bool> alive = engine_.alive();
    std::exception_ptr failure;
    try {
        const ArtifactProgressCallback progress =
            [this, alive, sessionId, artifactId](ArtifactTransferStatus status, double fraction,
                                                 bool retryAvailable, const std::optional<QString>& code) {
                // Progress may arrive after the engine has gone, so the flag is tested before any
                // use of this object.
                if (*alive)
                    onArtifactTransferProgress(sessionId, artifactId, status, fraction, retryAvailable, code);
            };
        co_await engine_.dependencies().transfers.handOffCapturedArtifact(std::move(artifact), progress);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success leaves the reservation in place. With the engine gone, engine_ must not be touched,
    // so a failure then passes without a log.
    if (!failure || !*alive)
        co_return;
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Handing the capture to the transfer layer failed"), errorText(failure));
    releaseReservation(sessionId, artifactId);
    // The session may have ended during the await; the reservation is released by id either way,
    // but there is no document left to update.
    if (!engine_.incoming(sessionId))
        co_return;
    engine_.lifecycle().updateIncomingArtifact(artifactId, [](ArtifactDescriptor artifact) {
        return failedArtifact(artifact, QStringLiteral("artifact-not-ready"), true);
    });
}

void HostArtifactHandOff::onArtifactTransferProgress(const QString& sessionId, const QString& artifactId,
                                                     ArtifactTransferStatus status, double progress,
                                                     bool retryAvailable,
                                                     const std::optional<QString>& code) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    const ArtifactDescriptor* artifact = session ? session->state.artifact(artifactId) : nullptr;
    if (!artifact)
        return;
    const MappedTransfer mapped = mapTransferStatus(status, progress);
    // Only a change in one of these four values updates the document, so a step in progress that
    // maps to the same status and phase is dropped.
    if (artifact->status == mapped.status && artifact->transferPhase == mapped.phase &&
        artifact->retryAvailable == retryAvailable && artifact->stableErrorCode == code)
        return;
    engine_.lifecycle().updateIncomingArtifact(artifactId, [&](ArtifactDescriptor changed) {
        changed.status = mapped.status;
        changed.transferPhase = mapped.phase;
        changed.retryAvailable = retryAvailable;
        changed.stableErrorCode = code;
        return changed;
    });
}

void HostArtifactHandOff::releaseReservation(const QString& sessionId, const QString& artifactId) {
    engine_.dependencies().transfers.releaseArtifactReservation(sessionId, artifactId);
}
