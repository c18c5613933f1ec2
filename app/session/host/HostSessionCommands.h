#pragma once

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
// strictly after the session's previous one, against the revision it names. A photo is listed as an
// artifact in the document, taken and handed to the transfer layer here; a recording's start and stop
// go to the session's recording, a webcam switch to the session's cameras.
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

    // Joins the webcam switch of a newly accepted session to the engine.
    void attachCameraSwitch(const QString& sessionId, const std::shared_ptr<CapturePreviewRuntime>& runtime);

private:
    QCoro::Task<CommandResponse> runChained(std::shared_ptr<bool> alive, QString sessionId,
                                            SessionCommand command);
    QCoro::Task<void> selectCamera(QString sessionId, QString cameraId, FavoriteDevice peer);

    WebcamSessionNotifier& engine_;
    // The monotonic time of the last photo of this host (shared by all sessions) and of the last
    // webcam switch.
    std::optional<qint64> lastPhotoAt_;
    std::optional<qint64> lastSwitchAt_;
};
