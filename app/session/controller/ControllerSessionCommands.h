#pragma once

#include "artifacts/RecordEnums.h"
#include "artifacts/TransferEnums.h"
#include "core/async/SerialQueue.h"
#include "session/host/OutgoingWebcamSession.h"
#include "session/model/SessionCommand.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class OutgoingSessionEngine;

// What the live screen asks of the host while it views its webcam: photos, recordings, a webcam switch
// and the preview size, each a command sent one at a time with the revision last seen, its reply's
// document applied. A capture gets its record and its reservation in the transfer lease before it is
// asked for. Also the bookkeeping of the session's artifacts: the one shown, the ones followed, the
// cancel of a transfer, and the preview's mirror flag.
class ControllerSessionCommands {
public:
    explicit ControllerSessionCommands(OutgoingSessionEngine& owner);

    // Runs after every command queued before it has finished, however it finished; one refused as
    // stale while the host's document moved on is asked once more at the newer revision.
    QCoro::Task<CommandResult> queueSessionCommand(SessionCommand command);
    QCoro::Task<CommandResult> requestRemoteCapture(WebcamCommandName command, RecordKind kind,
                                                    CaptureQuality quality);

    QCoro::Task<CommandResult> sendTakePhotoCommand(CaptureQuality quality);
    QCoro::Task<CommandResult> sendStartVideoCommand(CaptureQuality quality);
    // 409 "recording-not-active" without a recording, nothing sent.
    QCoro::Task<CommandResult> sendStopVideoCommand();
    QCoro::Task<CommandResult> sendSelectCameraCommand(QString cameraId);
    QCoro::Task<CommandResult> sendSetPreviewCommand(bool highQuality);

    void setControllerPreviewMirror(bool mirror);
    // Selects the artifact the live screen shows (none clears it); 404 "artifact-not-found" for one the
    // session does not follow.
    void findControllerArtifact(const std::optional<QString>& artifactId);
    QCoro::Task<ArtifactTransferCancelResult> cancelRemoteArtifactTransfer(QString artifactId);

    // The session, when the host's state says previewing: 404 "session-not-found" without one, 409
    // "session-not-ready" otherwise.
    const OutgoingWebcamSession& requirePreviewingOutgoingSession() const;

private:
    QCoro::Task<CommandResult> sendSessionCommand(SessionCommand command);
    // A command refused as stale is sent once more with the revision its refusal brought.
    QCoro::Task<CommandResult> sendAgainWhenStale(SessionCommand command);
    SessionCommand commandOf(const OutgoingWebcamSession& session, WebcamCommandName name) const;

    OutgoingSessionEngine& owner_;
    SerialQueue chain_;
};
