#pragma once

#include "artifacts/ArtifactDescriptor.h"
#include "artifacts/CaptureResult.h"
#include "artifacts/RecordEnums.h"
#include "session/host/IncomingWebcamSession.h"
#include "session/model/SessionStateDocument.h"

#include <QString>
#include <optional>

// The host session's captures as its document lists them: the checks of a new one, and the artifact
// as a command creates it, as it is made ready to be sent, and as it fails.

// A photo is being taken or a recording finished.
bool anyCaptureRunning(const SessionStateDocument& document);

// A new capture's artifact id: 409 "invalid-command" when it is listed, 413 "rate-limited" at the
// document's limit of artifacts, 409 "rate-limited" with 8 captures waiting for or in transfer.
void checkNewArtifactId(const SessionStateDocument& document, const QString& artifactId);
// 422 "unsupported-capture-quality" unless the selected camera offers the quality for the kind.
void checkCaptureQuality(const IncomingWebcamSession& session, RecordKind kind, CaptureQuality quality);

ArtifactDescriptor createdArtifact(const QString& artifactId, RecordKind kind, CaptureQuality quality);
// The artifact once its file is ready to be sent; a recording keeps `reason` as its code.
ArtifactDescriptor readyArtifact(ArtifactDescriptor artifact, const CaptureResult& capture,
                                 const std::optional<QString>& reason);
// The artifact once its capture or its hand-off failed; a recording that never started has no
// transfer to fail.
ArtifactDescriptor failedArtifact(ArtifactDescriptor artifact, const QString& code, bool transferFailed);
