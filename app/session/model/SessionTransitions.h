#pragma once

#include "artifacts/ArtifactLifecycle.h"
#include "artifacts/TransferEnums.h"
#include "artifacts/WebcamTransferPhase.h"
#include "session/model/WebcamRecordingState.h"
#include "session/model/WebcamSessionPhase.h"

// The legal changes of a session's phase: connecting to negotiating, windingDown or failed;
// negotiating to previewing, windingDown or failed; previewing and reconnecting to each other or to
// windingDown; windingDown to ended or failed; nothing out of ended or failed. Anything else, a
// phase to itself included, throws ApiError 409 "invalid-session-state".
void checkPhaseTransition(WebcamSessionPhase from, WebcamSessionPhase to);

// The legal changes of the recording state: idle, starting, recording, stopping, encoderFinalizing,
// idle, and starting back to idle. Anything else throws ApiError 409 "invalid-session-state".
void checkRecordingTransition(WebcamRecordingState from, WebcamRecordingState to);

// What the session document shows of an artifact whose transfer has this status.
struct MappedTransfer {
    WebcamArtifactStatus status;
    WebcamTransferPhase phase;

    bool operator==(const MappedTransfer&) const = default;
};
// A transfer under way shows media once any progress is made, preparing before.
MappedTransfer mapTransferStatus(ArtifactTransferStatus status, double progress);
