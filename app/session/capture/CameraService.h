#pragma once

#include "artifacts/CaptureResult.h"
#include "core/wire/ApiError.h"
#include "session/capture/CaptureEngine.h"
#include "session/media/CaptureSizes.h"
#include "session/media/MediaDevices.h"
#include "session/media/VideoRenderer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// One entry of a camera list; its id is valid with the listing service until its next listing.
struct CameraDevice {
    QString id;
    QString deviceId;
    QString label;
};

// What an opened camera delivers.
struct CameraCapabilities {
    int width = 0;
    int height = 0;
    int fps = 30;
    QList<CaptureQuality> photoQualities;
    QList<CaptureQuality> videoQualities;
};

// One opened camera.
struct CaptureHandle {
    QString handle;
    QString deviceId;
    std::shared_ptr<MediaStream> stream;
    std::shared_ptr<CameraTrack> track;
    std::shared_ptr<VideoRenderer> renderer;
    CameraCapabilities capabilities;
    int previewWidth = 0;
    int previewHeight = 0;
    int previewFps = 30;
    bool recording = false;
    bool closed = false;
};

enum class WebcamCaptureEventType { opened, closed, recordingStarted, recordingStopped, error };

struct CaptureEvent {
    WebcamCaptureEventType type;
    QString code; // only with error
};

// Every use of this computer's cameras: listing, choosing, opening one as a live track bound to
// the capture engine, and the capture calls to that engine, each within its time limit. Owns at most
// one open capture and watches every 2 s that its camera is still plugged in.
class CameraService : public QObject {
    Q_OBJECT
public:
    using HandlePtr = std::shared_ptr<CaptureHandle>;
    // The label of an input without one, from its 1-based position ("Webcam 3").
    using UnnamedLabel = std::function<QString(int position)>;

    CameraService(CaptureEngine& engine, std::optional<QString> captureDirectoryOverride,
                  UnnamedLabel unnamedLabel = {}, QObject* parent = nullptr);
    ~CameraService() override;

    QCoro::Task<QList<CameraDevice>> listCameras();
    QCoro::Task<HandlePtr> openCamera(QString cameraId);
    QCoro::Task<void> closeCamera(HandlePtr handle);
    QCoro::Task<void> disposeCameraService();

    QCoro::Task<CaptureResult> capturePhoto(HandlePtr handle, CaptureQuality quality);
    QCoro::Task<RecordingProfile> startCaptureRecording(HandlePtr handle, CaptureQuality quality);
    QCoro::Task<CaptureResult> stopCaptureRecording(HandlePtr handle);
    QCoro::Task<QSize> setCapturePreviewProfile(HandlePtr handle, int fps, int maxHeight, int maxWidth);
    QCoro::Task<void> setDirectPreviewProfile(HandlePtr handle, bool high);
    QCoro::Task<CaptureProfile> readCaptureProfile(HandlePtr handle);

    QString captureDirectory();
    void requireOpenCapture(const HandlePtr& handle) const;
    HandlePtr openCapture() const { return openCapture_; }

    // How long each engine call may take; tests shorten them.
    struct Limits {
        int photoMs = 30000;
        int startRecordingMs = 20000;
        int stopRecordingMs = 45000;
        int releaseMs = 20000;
        int firstFrameMs = 15000;
        int readyMs = 5000;
        int monitorMs = 2000;
    };
    void setLimits(Limits limits) { limits_ = limits; }

    // The camera that the settings and the labels point at (first match wins): the stored default,
    // an integrated non-IR camera, any non-IR camera, else the first. The list must not be empty.
    static CameraDevice chooseCamera(const QList<CameraDevice>& cameras,
                                     const std::optional<QString>& defaultWebcamId);

    // The stable code of a camera failure, and the peer-facing error for it.
    static QString cameraFailureCode(const std::exception_ptr& error);
    static ApiError apiErrorFromCameraFailure(const std::exception_ptr& failure);

Q_SIGNALS:
    void captureEvent(const CaptureEvent& event);

private:
    // The stream of the first size that gives exactly one video track; else the error event and the
    // CaptureFailure of the last failure.
    QCoro::Task<std::shared_ptr<MediaStream>> requestCameraStream(QString deviceId);
    static HandlePtr makeHandle(QString handle, QString deviceId, std::shared_ptr<MediaStream> stream,
                                std::shared_ptr<VideoRenderer> renderer, const CaptureProfile& profile);
    QCoro::Task<void> checkDevice(HandlePtr handle);
    void startMonitor(const HandlePtr& handle);
    void stopMonitor();
    static void release(const std::shared_ptr<MediaStream>& stream,
                        const std::shared_ptr<VideoRenderer>& renderer);

    // Watched: a release started as the program goes may still be waiting when the engine is gone.
    QPointer<CaptureEngine> engine_;
    std::optional<QString> captureDirectoryOverride_;
    UnnamedLabel unnamedLabel_;
    QMap<QString, QString> deviceIds_;
    QMap<QString, QString> labels_;
    HandlePtr openCapture_;
    std::optional<QString> captureDirectory_;
    std::unique_ptr<QTimer> monitor_;
    bool monitorBusy_ = false;
    Limits limits_;
};
