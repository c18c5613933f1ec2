/*
 * Holds the rules for captures in a session document: refusals are thrown as ApiError, and the
 * artifact builders return changed copies without touching the document, so a caller has to store
 * the result. A photo starts as capturing and a recording as recording; readyArtifact moves either
 * to awaitingTransfer, and failedArtifact ends it whatever its status was.
 */
#include "session/host/HostArtifacts.h"

#include "core/wire/ApiError.h"

#include <algorithm>

// A video still in the recording status does not count here; one being finalized does.
bool anyCaptureRunning(const SessionStateDocument& document) {
    return std::any_of(document.artifacts.cbegin(), document.artifacts.cend(), [](const auto& artifact) {
        return artifact.status == WebcamArtifactStatus::capturing ||
               artifact.status == WebcamArtifactStatus::finalizing;
    });
}

void checkNewArtifactId(const SessionStateDocument& document, const QString& artifactId) {
    if (document.artifact(artifactId))
        throw ApiError(409, QStringLiteral("invalid-command"));
    if (document.artifacts.size() >= SessionStateDocument::maxArtifacts)
        throw ApiError(413, QStringLiteral("rate-limited"));
    // Captures in other states count toward maxArtifacts above but not here: with 7 waiting or
    // transferring a new one passes, with 8 it is refused.
    const auto inTransfer =
        std::count_if(document.artifacts.cbegin(), document.artifacts.cend(), [](const auto& a) {
            return a.status == WebcamArtifactStatus::awaitingTransfer ||
                   a.status == WebcamArtifactStatus::transferring;
        });
    if (inTransfer >= 8)
        throw ApiError(409, QStringLiteral("rate-limited"));
}

void checkCaptureQuality(const IncomingWebcamSession& session, RecordKind kind, CaptureQuality quality) {
    // A selected id that is not in the list, or an empty quality list, ends in the same 422 as a
    // quality that is not offered.
    for (const CameraDescriptor& camera : session.cameras) {
        if (camera.id != session.state.selectedCameraId)
            continue;
        const QList<QualityProfile>& offered =
            kind == RecordKind::photo ? camera.photoQualities : camera.videoQualities;
        if (std::any_of(offered.cbegin(), offered.cend(),
                        [&](const auto& q) { return q.quality == quality; }))
            return;
    }
    throw ApiError(422, QStringLiteral("unsupported-capture-quality"));
}

ArtifactDescriptor createdArtifact(const QString& artifactId, RecordKind kind, CaptureQuality quality) {
    ArtifactDescriptor artifact;
    artifact.artifactId = artifactId;
    artifact.kind = kind;
    artifact.quality = quality;
    artifact.status =
        kind == RecordKind::photo ? WebcamArtifactStatus::capturing : WebcamArtifactStatus::recording;
    artifact.capturedAt = Instant::nowUtc();
    return artifact;
}

ArtifactDescriptor readyArtifact(ArtifactDescriptor artifact, const CaptureResult& capture,
                                 const std::optional<QString>& reason) {
    artifact.status = WebcamArtifactStatus::awaitingTransfer;
    artifact.transferPhase = WebcamTransferPhase::queued;
    artifact.retryAvailable = true;
    artifact.width = int(capture.width);
    artifact.height = int(capture.height);
    artifact.sizeBytes = capture.sizeBytes;
    // Duration and poster are filled in for recordings alone, and a reason given for a photo is
    // dropped.
    if (artifact.kind == RecordKind::video) {
        artifact.durationMs = capture.durationMs;
        artifact.posterAvailable = capture.poster != nullptr;
        if (reason)
            artifact.stableErrorCode = reason;
    }
    return artifact;
}

ArtifactDescriptor failedArtifact(ArtifactDescriptor artifact, const QString& code, bool transferFailed) {
    artifact.status = WebcamArtifactStatus::failed;
    artifact.stableErrorCode = code;
    artifact.retryAvailable = false;
    // Without transferFailed the phase keeps the value the artifact came with.
    if (transferFailed)
        artifact.transferPhase = WebcamTransferPhase::failed;
    return artifact;
}
