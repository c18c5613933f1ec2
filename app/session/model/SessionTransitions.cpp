/*
 * Decides which changes of a session's phase and recording state may happen, and how a transfer's
 * status appears in the session document. The two checks look at the current and the wanted value
 * and throw on a pair that is not listed. They store nothing, so setting the new value is left to
 * the caller. The mapping refuses nothing and has an answer for each status.
 */
#include "session/model/SessionTransitions.h"

#include "core/wire/ApiError.h"

#include <initializer_list>

namespace {
using Phase = WebcamSessionPhase;
using Recording = WebcamRecordingState;

template <typename E> bool among(E value, std::initializer_list<E> allowed) {
    for (E candidate : allowed) {
        if (candidate == value)
            return true;
    }
    return false;
}

bool phaseChangeAllowed(Phase from, Phase to) {
    // Without a default label the compiler can warn when a new phase has no case here. A value
    // outside the cases is refused.
    switch (from) {
    case Phase::connecting:
        return among(to, {Phase::negotiating, Phase::windingDown, Phase::failed});
    case Phase::negotiating:
        return among(to, {Phase::previewing, Phase::windingDown, Phase::failed});
    // A running preview cannot fail directly: it reaches failed by way of windingDown, in two
    // changes.
    case Phase::previewing:
        return among(to, {Phase::reconnecting, Phase::windingDown});
    case Phase::reconnecting:
        return among(to, {Phase::previewing, Phase::windingDown});
    case Phase::windingDown:
        return among(to, {Phase::ended, Phase::failed});
    case Phase::ended:
    case Phase::failed:
        break;
    }
    return false;
}

bool recordingChangeAllowed(Recording from, Recording to) {
    switch (from) {
    case Recording::idle:
        return to == Recording::starting;
    case Recording::starting:
        return among(to, {Recording::recording, Recording::idle});
    // From here idle is three changes away: stopping, encoderFinalizing, idle. Only a recording
    // that is still starting can go straight back.
    case Recording::recording:
        return to == Recording::stopping;
    case Recording::stopping:
        return to == Recording::encoderFinalizing;
    case Recording::encoderFinalizing:
        return to == Recording::idle;
    }
    return false;
}

[[noreturn]] void refuse() {
    throw ApiError(409, QStringLiteral("invalid-session-state"));
}
} // namespace

void checkPhaseTransition(WebcamSessionPhase from, WebcamSessionPhase to) {
    if (!phaseChangeAllowed(from, to))
        refuse();
}

void checkRecordingTransition(WebcamRecordingState from, WebcamRecordingState to) {
    if (!recordingChangeAllowed(from, to))
        refuse();
}

MappedTransfer mapTransferStatus(ArtifactTransferStatus status, double progress) {
    switch (status) {
    case ArtifactTransferStatus::reserved:
        return {WebcamArtifactStatus::reserved, WebcamTransferPhase::idle};
    case ArtifactTransferStatus::awaitingTransfer:
        return {WebcamArtifactStatus::awaitingTransfer, WebcamTransferPhase::queued};
    case ArtifactTransferStatus::transferring:
        // A progress of 0 shows preparing and 0.01 shows media; a NaN compares false and so shows
        // preparing.
        return {WebcamArtifactStatus::transferring,
                progress > 0 ? WebcamTransferPhase::media : WebcamTransferPhase::preparing};
    case ArtifactTransferStatus::complete:
        return {WebcamArtifactStatus::complete, WebcamTransferPhase::complete};
    case ArtifactTransferStatus::failed:
        return {WebcamArtifactStatus::failed, WebcamTransferPhase::failed};
    // Leaves the switch for the return below, so that the function has a result on each path.
    case ArtifactTransferStatus::canceled:
        break;
    }
    return {WebcamArtifactStatus::canceled, WebcamTransferPhase::canceled};
}
