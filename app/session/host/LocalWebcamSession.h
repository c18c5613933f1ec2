#pragma once

#include "core/async/Completion.h"
#include "core/log/PreviewTrace.h"
#include "core/wire/Instant.h"
#include "session/capture/CameraService.h"
#include "session/host/LaterDeleted.h"
#include "session/model/WebcamRecordingState.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

// The mutable companion of a local session, shared by every copy of its slot: its trace, camera
// service, open capture, camera-event subscription and recording clock. `closed` is set once when it
// is torn down; from then on nothing of it is started again.
struct LocalPreviewRuntime {
    std::shared_ptr<PreviewTrace> trace;
    // Shared with the operations under way on it, which keep it alive until they are done.
    std::shared_ptr<CameraService> camera;
    CameraService::HandlePtr capture;
    QMetaObject::Connection cameraEvents;
    LaterDeleted<QTimer> recordingTimer;
    // Calls of the camera under way (photos, starts and stops of recordings): the teardown lets them
    // finish before it closes the camera, so that what they capture is not lost.
    QList<Completion> capturesUnderWay;
    bool closed = false;
};

// Lists a camera call under way in the runtime until it goes.
class CaptureUnderWay {
public:
    explicit CaptureUnderWay(LocalPreviewRuntime& runtime);
    ~CaptureUnderWay() { done_.complete(); }
    CaptureUnderWay(const CaptureUnderWay&) = delete;
    CaptureUnderWay& operator=(const CaptureUnderWay&) = delete;

private:
    Completion done_;
};

// Releases the runtime once: the clock and the subscription go, the camera calls under way finish, the
// capture is closed and the camera service disposed, each failure logged and passed over. Nothing when it is
// closed already.
QCoro::Task<void> teardownLocalRuntime(std::shared_ptr<LocalPreviewRuntime> runtime);
// The same at once, without a word to the capture engine, for when the engine itself goes: the camera
// service releases the camera as it is deleted.
void disposeLocalRuntime(LocalPreviewRuntime& runtime);

// This computer previewing its own webcam: the engine's local slot. Like the rest of the engine's state
// the value is immutable; a change publishes a changed copy. sessionId, port and runtime never change.
struct LocalWebcamSession {
    QString sessionId{};
    int port = -1; // the port of the device the page was opened for; kept, not used by the engine
    QList<CameraDevice> cameras{};
    std::optional<QString> selectedCameraId{};
    std::optional<QString> selectedCameraName{};
    std::optional<CameraCapabilities> capabilities{};
    WebcamRecordingState recordingState = WebcamRecordingState::idle;
    std::optional<QString> recordingArtifactId{};
    std::optional<Instant> recordingStartedAt{};
    qint64 recordingElapsedMs = 0;
    QStringList pendingArtifactIds{}; // the records captured in this session, in order
    std::optional<QString> viewedArtifactId{};
    bool mirror = true;
    bool starting = true; // until the camera is open
    std::optional<QString> stableErrorCode{};
    std::shared_ptr<LocalPreviewRuntime> runtime{};

    // Forgets the recording: no artifact, no start, no elapsed time.
    void clearRecording() {
        recordingArtifactId.reset();
        recordingStartedAt.reset();
        recordingElapsedMs = 0;
    }
};
