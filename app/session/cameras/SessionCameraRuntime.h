#pragma once

#include "session/capture/CameraService.h"
#include "session/model/CameraDescriptor.h"
#include "session/model/PreviewPreference.h"
#include "session/model/WebcamRecordingState.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// The document change of a successful webcam switch.
struct CameraSwitchChange {
    QString selectedCameraId;
    QString selectedCameraName;
    int previewWidth = 0;
    int previewHeight = 0;
    int previewFps = 0;

    friend bool operator==(const CameraSwitchChange&, const CameraSwitchChange&) = default;
};

// What a host session keeps of its cameras and what a webcam switch reads and changes: the
// session's own camera listing under public ids, the descriptors it offers, the selected camera,
// whether a capture keeps the camera busy, the open capture and the preview asked for. The host
// session owns it and sets `closed` when it ends, so that a switch still under way stops there.
struct SessionCameraRuntime {
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    static qint64 monotonicMillis();

    QPointer<CameraService> cameraService; // the session's own service
    QMap<QString, QString> listingIds;     // public camera id → id in the service's latest listing
    QList<CameraDescriptor> descriptors;   // in listing order
    QString selectedCameraId;
    QString selectedCameraName;
    WebcamRecordingState recordingState = WebcamRecordingState::idle;
    bool artifactCaptureRunning = false; // a listed artifact is capturing or finalizing
    CameraService::HandlePtr capture;    // the open camera
    PreviewPreference preview;
    std::optional<qint64> lastSwitchAt; // on `clock`
    Clock clock = &SessionCameraRuntime::monotonicMillis;
    bool closed = false;

    // Gives the live preview sender the new camera and confirms that it encodes frames; throws when
    // it does not.
    std::function<QCoro::Task<void>(CameraService::HandlePtr)> verifyReplacementPreview;
    // Publishes a switch as a document change (a new revision, pushed to the controller).
    std::function<void(const CameraSwitchChange&)> publishChange;
    // Ends the session with a stable error code.
    std::function<void(const QString& code)> endSessionWithError;
};
