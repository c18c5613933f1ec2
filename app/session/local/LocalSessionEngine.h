#pragma once

#include "artifacts/LocalCaptureRecords.h"
#include "core/SettingsState.h"
#include "session/host/LocalWebcamSession.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class WebcamSessionNotifier;

// This computer watching and using its own webcam without any peer, in the engine's local slot: the
// camera's track shown directly, photos and videos stored as records at once, webcam switch, preview
// quality and mirroring, and the item the page shows. Runs on the UI thread; after every wait an
// operation checks that the slot still holds its session before it publishes, but a capture whose
// result arrives after the slot changed is still stored as its record.
class LocalSessionEngine {
public:
    struct Dependencies {
        WebcamSessionNotifier& engine;
        LocalCaptureRecords& records;
        // The settings read at the moment: highQuality and previewMirror.
        std::function<SettingsState()> settings;
        std::chrono::milliseconds recordingClock{250};
        // The longest recording; a recording that reaches it stops itself.
        qint64 maxRecordingMs = 1'800'000;
    };

    explicit LocalSessionEngine(Dependencies dependencies);
    ~LocalSessionEngine();

    // Opens the chosen camera in a new local session. 403 "capture-device-required" off a desktop, 409
    // "webcam-busy" while a slot is set or a session is starting, 422 "camera-unavailable" without a
    // camera, camera failures mapped, 404 "session-not-found" when it was closed meanwhile. A failed
    // start leaves no slot and no open camera.
    QCoro::Task<LocalWebcamSession> startLocalSession(int port);
    // The local session, ready for commands: 404 "session-not-found" without one, 409
    // "session-not-ready" while starting or without an open camera.
    LocalWebcamSession requireReadyLocalSession() const;

    // Each returns the new record's id.
    QCoro::Task<QString> takeLocalPhoto(CaptureQuality quality);
    QCoro::Task<QString> startLocalRecording(CaptureQuality quality);
    QCoro::Task<void> stopLocalRecording();
    QCoro::Task<void> setLocalHighQuality(bool high);
    // Nothing for the selected camera or an unknown id; a failed switch brings the previous one back.
    QCoro::Task<void> switchLocalCamera(QString cameraId);

    void setLocalPreviewMirror(bool mirror);
    // 404 "artifact-not-found" for an id this session did not capture; none clears the viewed item.
    void setLocalViewedArtifact(const std::optional<QString>& artifactId);
    void addLocalSessionArtifact(const QString& artifactId);

    // Stops a running recording (its failure logged), then closes the session; never fails.
    QCoro::Task<void> stopLocalSession();
    QCoro::Task<void> closeLocalSession(QString sessionId);
    void resetLocalRecording(const QString& sessionId);

private:
    // Publishes the session changed by `change`, when the slot still holds it.
    void updateLocal(const QString& sessionId, const std::function<void(LocalWebcamSession&)>& change);
    void addArtifact(const QString& sessionId, const QString& artifactId);
    // Opens the camera into the runtime at the preview size of the quality setting; a runtime torn
    // down meanwhile gets nothing and the camera is closed again (404 "session-not-found").
    QCoro::Task<CameraService::HandlePtr> openInto(std::shared_ptr<LocalPreviewRuntime> runtime,
                                                   QString cameraId);
    QCoro::Task<void> restoreCamera(QString sessionId, std::shared_ptr<LocalPreviewRuntime> runtime,
                                    LocalWebcamSession previous);
    void startRecordingClock(const QString& sessionId, LocalPreviewRuntime& runtime);
    void onRecordingClock(const QString& sessionId);
    void onCameraEvent(const QString& sessionId, const CaptureEvent& event);

    Dependencies deps_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
