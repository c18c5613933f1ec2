#pragma once

#include "artifacts/CaptureResult.h"
#include "artifacts/RecordEnums.h"
#include "artifacts/TransferEnums.h"
#include "core/wire/Instant.h"
#include "net/pairing/FavoriteDevice.h"
#include "session/host/CapturePreviewRuntime.h"
#include "session/host/CommandReplyCache.h"
#include "session/host/IncomingWebcamSession.h"
#include "session/model/SessionCommand.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class WebcamSessionNotifier;

// The commands a controller sends to a running host session: each runs once per command id and
// strictly after the session's previous one, against the revision it names; photos and recordings
// are listed as artifacts in the document, followed through capture and finalisation, and handed to
// the transfer layer.
class HostSessionCommands {
public:
    explicit HostSessionCommands(WebcamSessionNotifier& engine);

    // Queues the command behind the session's earlier ones and completes with its reply; a repeated
    // command id gets the first one's reply. Refuses before queueing with 404 "session-not-found",
    // 409 "invalid-command" (a known id with other content) and 429 "rate-limited" (256 ids).
    QCoro::Task<CommandResponse> enqueueIncomingCommand(SessionCommand command);
    // Runs one command inside the session's chain.
    QCoro::Task<CommandResult> runSessionCommand(QString sessionId, SessionCommand command);

    QCoro::Task<void> takeSessionPhoto(QString sessionId, QString artifactId, CaptureQuality quality,
                                       FavoriteDevice peer);
    QCoro::Task<void> startSessionRecording(QString sessionId, QString artifactId, CaptureQuality quality,
                                            FavoriteDevice peer);
    // Finishes the recording and hands it on; returns at once while it is already being finished.
    QCoro::Task<void> stopSessionRecording(QString sessionId, QString artifactId,
                                           std::optional<QString> reason = std::nullopt);
    // Stops the host session's recording from this computer's own controls; 409 "recording-not-active"
    // when it is not recording.
    QCoro::Task<void> stopIncomingRecording();

    // The checks of a new capture's artifact id and quality against the session's document.
    void checkNewArtifactId(const SessionStateDocument& document, const QString& artifactId) const;
    void checkCaptureQuality(const IncomingWebcamSession& session, RecordKind kind,
                             CaptureQuality quality) const;

    // Mirrors the transfer layer's progress of one artifact into the document.
    void onArtifactTransferProgress(const QString& sessionId, const QString& artifactId,
                                    ArtifactTransferStatus status, double progress, bool retryAvailable,
                                    const std::optional<QString>& code);

    // Joins the webcam switch of a newly accepted session to the engine.
    void attachCameraSwitch(const QString& sessionId, const std::shared_ptr<CapturePreviewRuntime>& runtime);

private:
    QCoro::Task<CommandResponse> runChained(std::shared_ptr<bool> alive, QString sessionId,
                                            SessionCommand command);
    QCoro::Task<void> selectCamera(QString sessionId, QString cameraId, FavoriteDevice peer);
    // Hands a finished capture to the transfer layer; when it refuses, the artifact fails with
    // "artifact-not-ready" and its reservation is given back.
    QCoro::Task<void> handOff(QString sessionId, QString artifactId, RecordKind kind, CaptureResult capture);
    void startRecordingClock(const QString& sessionId, const std::shared_ptr<CapturePreviewRuntime>& runtime);
    void onRecordingClock(const QString& sessionId);
    void releaseReservation(const QString& sessionId, const QString& artifactId);

    WebcamSessionNotifier& engine_;
    // The monotonic time of the last photo of this host (shared by all sessions) and of the last
    // webcam switch.
    std::optional<qint64> lastPhotoAt_;
    std::optional<qint64> lastSwitchAt_;
};
