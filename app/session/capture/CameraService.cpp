/*
 * Turns a camera id from the latest listing into one open capture and runs photos, recordings and
 * preview changes on it. listCameras fills the id map that openCamera needs; openCamera gets a
 * stream, waits for a rendered frame, attaches the track to the engine and keeps the handle in
 * openCapture_. The capture calls first compare their handle with openCapture_, and closeCamera
 * undoes the open. While a camera is open, a timer checks that its device is still present.
 * Coroutines may outlive the service or the engine, so both are watched through QPointer.
 */
#include "session/capture/CameraService.h"

#include "channel/MethodChannel.h"
#include "core/ConsoleLog.h"
#include "core/async/CallRace.h"
#include "core/wire/StableErrorCodes.h"
#include "session/Loggers.h"
#include "session/capture/CaptureEngineError.h"
#include "session/capture/CaptureErrors.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QUuid>
#include <chrono>

namespace {

// Tried in this order until the camera gives exactly one video track.
const QSize kSizeLadder[] = {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}, {4096, 3072},
                             {3840, 2880}, {2560, 1920}, {1920, 1440}, {1280, 960}, {640, 480}};

// A random UUID serves as camera id and as file name, so ids of an earlier listing do not match
// new ones and captures do not overwrite each other.
QString freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString englishUnnamed(int position) {
    return QStringLiteral("Webcam ") + QString::number(position);
}

// Offers high only when it would yield another size than standard. If both work out at 1280x720,
// for example, the list holds just standard, and a call that asks for high is refused.
QList<CaptureQuality> qualities(QSize standard, QSize high) {
    QList<CaptureQuality> result{CaptureQuality::standard};
    if (high != standard)
        result.append(CaptureQuality::high);
    return result;
}

// The engine, while it exists.
CaptureEngine& engineOf(const QPointer<CaptureEngine>& engine) {
    // Looked up again for each engine call, because the engine may be destroyed while a coroutine
    // waits; a null QPointer then becomes an exception instead of a null dereference.
    if (!engine)
        throw CaptureEngineError(CaptureEngineError::Reason::engineGone,
                                 QStringLiteral("The capture engine is gone"));
    return *engine;
}

// An engine call that may take at most `limitMs` (no limit when 0); past it the wait fails with
// CaptureTimeout, and the call's late outcome is dropped.
template <typename T> QCoro::Task<T> within(QCoro::Task<T> call, int limitMs, QString what) {
    // QCoro tasks start at once, so the call is already running when it arrives here; the limit
    // bounds the wait, not the engine's work.
    if (limitMs <= 0)
        co_return co_await std::move(call);
    // Made before the wait: GCC destroys a capturing lambda inside a co_await twice.
    QCoro::Task<T> racing = awaitWithin(std::move(call), limitMs, [what] {
        return std::make_exception_ptr(CaptureTimeout(what + QStringLiteral(" timed out")));
    });
    co_return co_await std::move(racing);
}

// Polls the engine every 50 ms until it holds a frame of the attachment, for at most `limitMs`.
QCoro::Task<void> waitUntilReady(QPointer<CaptureEngine> engine, QString handle, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    // The frame is checked before the deadline, so even an expired limit gets one check. With the
    // default 5000 ms and pauses of 50 ms there are about 100 checks at most before the open
    // fails.
    while (!co_await engineOf(engine).isReady(handle)) {
        if (deadline.hasExpired())
            throw std::runtime_error("The native archive frame did not become ready");
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

// Takes back what a failed open had made; its own failures do not replace the one that stopped it.
QCoro::Task<void> abandonOpen(QPointer<CaptureEngine> engine, QString handle) {
    // An empty handle means that attach never returned one, so there is nothing to name in a
    // release.
    if (handle.isEmpty())
        co_return;
    try {
        co_await engineOf(engine).release(handle);
    } catch (const std::exception& error) {
        qCDebug(logWebcamSession).noquote() << withError(QStringLiteral("Detach after a failed open failed"),
                                                         QString::fromUtf8(error.what()));
    }
}

// The code of a camera's or the engine's own error, from the words of its text.
QString codeFromErrorText(const QString& error) {
    // The permission words are tried first, so a text with both "denied" and "busy" gives
    // camera-permission-denied. "NotReadableError" becomes "notreadableerror" in lower case and
    // gives camera-in-use.
    const QString text = error.toLower();
    for (const char* word : {"permission", "denied", "notallowed"})
        if (text.contains(QLatin1String(word)))
            return QStringLiteral("camera-permission-denied");
    for (const char* word : {"busy", "in use", "notreadable"})
        if (text.contains(QLatin1String(word)))
            return QStringLiteral("camera-in-use");
    return QStringLiteral("camera-unavailable");
}

// What a timed-out call is called in its error.
const QString kPhotoCall = QStringLiteral("The photo");
const QString kStartCall = QStringLiteral("The recording's start");
const QString kStopCall = QStringLiteral("The recording's stop");
const QString kReleaseCall = QStringLiteral("Releasing the capture");

} // namespace

// An empty label function is replaced here, because calling an empty std::function in listCameras
// would throw. The engine is not owned.
CameraService::CameraService(CaptureEngine& engine, std::optional<QString> captureDirectoryOverride,
                             UnnamedLabel unnamedLabel, QObject* parent)
    : QObject(parent)
    , engine_(&engine)
    , captureDirectoryOverride_(std::move(captureDirectoryOverride))
    , unnamedLabel_(unnamedLabel ? std::move(unnamedLabel) : UnnamedLabel(englishUnnamed)) {}

// A destructor cannot await, so it frees only the renderer and the stream. The owner has to run
// disposeCameraService beforehand if a recording should be stopped and the engine's attachment
// released.
CameraService::~CameraService() {
    stopMonitor();
    if (openCapture_)
        release(openCapture_->stream, openCapture_->renderer);
}

// Replaces the whole id map, so ids handed out by an earlier listing stop working in openCamera.
// An open capture is unaffected, as its handle keeps the device id.
QCoro::Task<QList<CameraDevice>> CameraService::listCameras() {
    const QList<MediaDeviceInfo> devices = co_await MediaDevices::enumerateDevices();
    // Cleared only after the enumeration has succeeded; if that throws, the previous ids remain
    // usable.
    deviceIds_.clear();
    labels_.clear();
    QList<CameraDevice> result;
    for (const auto& device : devices) {
        if (device.kind != QStringLiteral("videoinput"))
            continue;
        const QString id = freshId();
        // The position counts the cameras already in the result, not all devices: with two
        // microphones listed before it, the first camera is still number 1.
        const QString label = device.label.isEmpty() ? unnamedLabel_(int(result.size()) + 1) : device.label;
        deviceIds_.insert(id, device.deviceId);
        labels_.insert(id, label);
        result.append({id, device.deviceId, label});
    }
    co_return result;
}

// Compares the stored default with deviceId, because id is new in each listing. A default that is
// not in the list falls through to the label rules. With "USB Camera" and "Integrated Camera" and
// no default, the second is chosen although it comes later.
CameraDevice CameraService::chooseCamera(const QList<CameraDevice>& cameras,
                                         const std::optional<QString>& defaultWebcamId) {
    if (defaultWebcamId) {
        for (const auto& camera : cameras)
            if (camera.deviceId == *defaultWebcamId)
                return camera;
    }
    const auto has = [](const CameraDevice& camera, const char* part) {
        return camera.label.toLower().contains(QLatin1String(part));
    };
    for (const auto& camera : cameras)
        if (has(camera, "integrated") && !has(camera, "ir"))
            return camera;
    for (const auto& camera : cameras)
        if (!has(camera, "ir"))
            return camera;
    return cameras.front();
}

// Frees the local side only; either pointer may be null. The renderer lets go of the track before
// the stream that supplies it is disposed.
void CameraService::release(const std::shared_ptr<MediaStream>& stream,
                            const std::shared_ptr<VideoRenderer>& renderer) {
    if (renderer)
        renderer->detach();
    if (stream)
        stream->dispose();
}

// From the wait for the first frame on, each failure takes the same way out: release the engine's
// attachment if there is one, free renderer and stream, then rethrow the original exception.
QCoro::Task<CameraService::HandlePtr> CameraService::openCamera(QString cameraId) {
    if (openCapture_)
        throw CaptureStateError("A camera is already open");
    if (!deviceIds_.contains(cameraId))
        throw CaptureStateError("The selected camera is unavailable");
    const QString deviceId = deviceIds_.value(cameraId);
    // The service may be destroyed during the waits below; self tells whether its members may
    // still be touched.
    QPointer<CameraService> self(this);
    // Read before the first wait: the steps after a wait must not need the service.
    const QPointer<CaptureEngine> engine = engine_;
    const Limits limits = limits_;

    const std::shared_ptr<MediaStream> stream = co_await requestCameraStream(deviceId);
    // requestCameraStream returns only streams with exactly one video track, so front() is valid.
    const std::shared_ptr<CameraTrack> track = stream->videoTracks().front();
    auto renderer = std::make_shared<VideoRenderer>();
    QString attached;
    std::exception_ptr failure;
    try {
        // Listening starts before the track is attached; the other way round, a frame rendered
        // during attachTrack could be missed and the open would run into its timeout.
        auto rendered = qCoro(renderer.get(), &VideoRenderer::firstFrameRendered,
                              std::chrono::milliseconds(limits.firstFrameMs));
        renderer->attachTrack(track);
        const auto first = co_await rendered;
        if (!first)
            throw CaptureTimeout(QStringLiteral("The camera rendered no frame in time"));
        // From here on attached holds a handle, which tells the cleanup below to release it in the
        // engine.
        attached = co_await engineOf(engine).attach(track->id());
        co_await waitUntilReady(engine, attached, limits.readyMs);
        const CaptureProfile profile = co_await engineOf(engine).profile(attached);
        // Checked after the last wait, since the lines below write members and start a timer
        // without suspending again.
        if (!self)
            throw CaptureStateError("The capture handle is closed");
        HandlePtr handle = makeHandle(attached, deviceId, stream, renderer, profile);
        // Stored before the opened event, so a listener can already pass the handle to the capture
        // methods.
        openCapture_ = handle;
        startMonitor(handle);
        Q_EMIT captureEvent({WebcamCaptureEventType::opened, {}});
        co_return handle;
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is kept and the
        // asynchronous cleanup happens after the block.
        failure = std::current_exception();
    }
    co_await abandonOpen(engine, attached);
    release(stream, renderer);
    std::rethrow_exception(failure);
}

// A refusal, whatever its cause, moves on to the next size: a camera that rejects 3840x2160 and
// 2560x1440 but accepts 1920x1080 is opened by the third request.
QCoro::Task<std::shared_ptr<MediaStream>> CameraService::requestCameraStream(QString deviceId) {
    QPointer<CameraService> self(this);
    std::exception_ptr lastFailure;
    for (const QSize size : kSizeLadder) {
        try {
            // A named request: GCC 12 destroys braced temporaries inside co_await twice.
            const CameraConstraints request{deviceId, size.width(), size.height(), 30, true};
            auto candidate = co_await MediaDevices::getUserMedia(request);
            if (candidate->videoTracks().size() == 1 && self)
                co_return candidate;
            // Reached with a wrong number of tracks or with the service gone; either way the
            // stream is not handed on, so it has to be given back here.
            candidate->dispose();
            lastFailure =
                std::make_exception_ptr(CaptureFailure(QStringLiteral("unsupported-camera-profile")));
        } catch (...) {
            lastFailure = std::current_exception();
        }
        if (!self)
            throw CaptureStateError("The capture handle is closed");
    }
    // Only the failure of the last size, 640x480, decides the code; those of the earlier sizes
    // have been overwritten.
    const QString code = cameraFailureCode(lastFailure);
    Q_EMIT captureEvent({WebcamCaptureEventType::error, code});
    throw CaptureFailure(code);
}

// Width and height come from the engine's profile of the attached track rather than from the
// requested size, so the offered qualities follow what the profile reports.
CameraService::HandlePtr CameraService::makeHandle(QString handleText, QString deviceId,
                                                   std::shared_ptr<MediaStream> stream,
                                                   std::shared_ptr<VideoRenderer> renderer,
                                                   const CaptureProfile& profile) {
    auto handle = std::make_shared<CaptureHandle>();
    handle->handle = std::move(handleText);
    handle->deviceId = std::move(deviceId);
    // Read before the stream is moved from; after the next line the parameter is null.
    handle->track = stream->videoTracks().front();
    handle->stream = std::move(stream);
    handle->renderer = std::move(renderer);
    const int width = profile.width;
    const int height = profile.height;
    // A track rate of 0 or less counts as unknown and becomes 30, and higher rates are capped. So
    // 0 gives 30, 60 gives 30 and 15 stays 15.
    const int fps = std::clamp(handle->track->fps() > 0 ? handle->track->fps() : 30, 1, 30);
    handle->capabilities = {width, height, fps,
                            qualities(CaptureSizes::photoSize(width, height, CaptureQuality::standard),
                                      CaptureSizes::photoSize(width, height, CaptureQuality::high)),
                            qualities(CaptureSizes::videoSize(width, height, CaptureQuality::standard),
                                      CaptureSizes::videoSize(width, height, CaptureQuality::high))};
    const QSize preview = CaptureSizes::fitVideoSize(width, height, 1280, 720);
    handle->previewWidth = preview.width();
    handle->previewHeight = preview.height();
    handle->previewFps = 30;
    return handle;
}

// Identity matters, not content: a handle of an earlier open is refused even if it was for the
// same camera.
void CameraService::requireOpenCapture(const HandlePtr& handle) const {
    if (!handle || handle->closed || handle != openCapture_)
        throw CaptureStateError("The capture handle is closed");
}

// Creates the folder on first use and remembers it, so later calls return the same path without
// touching the disk.
QString CameraService::captureDirectory() {
    if (captureDirectory_)
        return *captureDirectory_;
    const QString folder = captureDirectoryOverride_.value_or(
        QDir(QDir::tempPath()).filePath(QStringLiteral("vistaro/capture")));
    QDir().mkpath(folder);
    captureDirectory_ = folder;
    return folder;
}

// The quality list built by makeHandle decides what is accepted, so high is refused when it would
// give the same size as standard. By default the wait ends after 30 s.
QCoro::Task<CaptureResult> CameraService::capturePhoto(HandlePtr handle, CaptureQuality quality) {
    requireOpenCapture(handle);
    if (handle->recording)
        throw CaptureStateError("Photos cannot be taken while recording");
    if (!handle->capabilities.photoQualities.contains(quality))
        throw CaptureStateError("The photo quality is unavailable");
    const QSize size =
        CaptureSizes::photoSize(handle->capabilities.width, handle->capabilities.height, quality);
    const PhotoRequest request{QDir(captureDirectory()).filePath(freshId() + QStringLiteral(".jpg")),
                               size.width(), size.height(), quality == CaptureQuality::high ? 92 : 90};
    QCoro::Task<CaptureResult> taking =
        within(engineOf(engine_).photo(handle->handle, request), limits_.photoMs, kPhotoCall);
    co_return co_await std::move(taking);
}

// The recording flag is set only once the engine has confirmed the start, so a start that throws
// leaves it false and emits no event.
QCoro::Task<RecordingProfile> CameraService::startCaptureRecording(HandlePtr handle, CaptureQuality quality) {
    requireOpenCapture(handle);
    if (handle->recording)
        throw CaptureStateError("Recording is already active");
    if (!handle->capabilities.videoQualities.contains(quality))
        throw CaptureStateError("The video quality is unavailable");
    const QSize size =
        CaptureSizes::videoSize(handle->capabilities.width, handle->capabilities.height, quality);
    // The requested rate is 30 here, and the bitrate is 8 or 4 Mbit/s, so a minute of video takes
    // roughly 60 MB in high and 30 MB in standard.
    const RecordingRequest request{QDir(captureDirectory()).filePath(freshId() + QStringLiteral(".mp4")),
                                   size.width(), size.height(), 30,
                                   quality == CaptureQuality::high ? 8000000 : 4000000};
    QCoro::Task<RecordingProfile> starting = within(engineOf(engine_).startRecording(handle->handle, request),
                                                    limits_.startRecordingMs, kStartCall);
    const RecordingProfile started = co_await std::move(starting);
    handle->recording = true;
    Q_EMIT captureEvent({WebcamCaptureEventType::recordingStarted, {}});
    co_return started;
}

// The flag is cleared on both ways out, because otherwise a failed stop would keep photos and new
// recordings blocked on this handle. Only a successful stop emits recordingStopped.
QCoro::Task<CaptureResult> CameraService::stopCaptureRecording(HandlePtr handle) {
    requireOpenCapture(handle);
    if (!handle->recording)
        throw CaptureStateError("Recording is not active");
    const PosterRequest poster{QDir(captureDirectory()).filePath(freshId() + QStringLiteral("_poster.jpg")),
                               85};
    try {
        QCoro::Task<CaptureResult> stopping = within(engineOf(engine_).stopRecording(handle->handle, poster),
                                                     limits_.stopRecordingMs, kStopCall);
        const CaptureResult result = co_await std::move(stopping);
        Q_EMIT captureEvent({WebcamCaptureEventType::recordingStopped, {}});
        handle->recording = false;
        co_return result;
    } catch (...) {
        handle->recording = false;
        throw;
    }
}

// Takes the height limit before the width limit, while fitVideoSize expects the width first; mind
// the swap when changing either call.
QCoro::Task<QSize> CameraService::setCapturePreviewProfile(HandlePtr handle, int fps, int maxHeight,
                                                           int maxWidth) {
    requireOpenCapture(handle);
    const QSize size = CaptureSizes::fitVideoSize(handle->capabilities.width, handle->capabilities.height,
                                                  maxWidth, maxHeight);
    // No frame rate goes to the engine here; the requested one is clamped and noted on the handle,
    // so 60 is recorded as 30.
    const PreviewProfile profile{size.width(), size.height(), std::nullopt};
    co_await engineOf(engine_).setPreviewProfile(handle->track->id(), profile);
    // Updated after the engine has accepted the profile, so a failed call leaves the old preview
    // values on the handle.
    handle->previewWidth = size.width();
    handle->previewHeight = size.height();
    handle->previewFps = std::clamp(fps, 1, 30);
    co_return size;
}

// Unlike setCapturePreviewProfile, this also hands the engine a rate: the one in the capabilities,
// which makeHandle has limited to 1 to 30.
QCoro::Task<void> CameraService::setDirectPreviewProfile(HandlePtr handle, bool high) {
    requireOpenCapture(handle);
    const auto& caps = handle->capabilities;
    const QSize size = high ? CaptureSizes::fitVideoSize(caps.width, caps.height, 3840, 2160)
                            : CaptureSizes::fitVideoSize(caps.width, caps.height, 1280, 720);
    const PreviewProfile profile{size.width(), size.height(), caps.fps};
    co_await engineOf(engine_).setPreviewProfile(handle->track->id(), profile);
    handle->previewWidth = size.width();
    handle->previewHeight = size.height();
    handle->previewFps = caps.fps;
}

// Asks the engine afresh instead of reading the capabilities, which were fixed when the camera was
// opened.
QCoro::Task<CaptureProfile> CameraService::readCaptureProfile(HandlePtr handle) {
    requireOpenCapture(handle);
    co_return co_await engineOf(engine_).profile(handle->handle);
}

// The timer holds the handle weakly, so the monitor alone does not keep a capture alive. The tick
// does not await checkDevice; a QCoro task runs on without its Task object.
void CameraService::startMonitor(const HandlePtr& handle) {
    stopMonitor();
    monitor_ = std::make_unique<QTimer>();
    monitor_->setInterval(limits_.monitorMs);
    std::weak_ptr<CaptureHandle> watched = handle;
    connect(monitor_.get(), &QTimer::timeout, this, [this, watched] {
        if (auto handle = watched.lock())
            checkDevice(handle);
    });
    monitor_->start();
}

// Destroying the timer also ends its connection. A check that is already waiting goes on, which is
// why checkDevice tests the handle again afterwards.
void CameraService::stopMonitor() {
    monitor_.reset();
}

QCoro::Task<void> CameraService::checkDevice(HandlePtr handle) {
    // Skips a tick while the previous check still waits, so slow enumerations do not pile up.
    if (monitorBusy_ || handle->closed || handle != openCapture_)
        co_return;
    monitorBusy_ = true;
    QPointer<CameraService> self(this);
    try {
        const QList<MediaDeviceInfo> devices = co_await MediaDevices::enumerateDevices();
        if (!self)
            co_return;
        const bool present = std::any_of(devices.begin(), devices.end(), [&](const MediaDeviceInfo& device) {
            return device.kind == QStringLiteral("videoinput") && device.deviceId == handle->deviceId;
        });
        // The camera may have been closed during the wait, and then its absence is no error.
        // Stopping the monitor first makes the disconnect a single report. The capture itself
        // stays open until closeCamera is called.
        if (!present && !handle->closed && handle == openCapture_) {
            stopMonitor();
            Q_EMIT captureEvent({WebcamCaptureEventType::error, QStringLiteral("camera-disconnected")});
        }
    } catch (const std::exception& error) {
        // A failed enumeration says nothing about the camera, so the monitor keeps running and the
        // next tick tries again.
        qCDebug(logWebcamSession).noquote()
            << withError(QStringLiteral("Camera check failed"), QString::fromUtf8(error.what()));
    }
    if (self)
        monitorBusy_ = false;
}

// The order matters: monitor off, recording stopped, engine attachment released, then the local
// stream freed. Errors of the two engine steps are logged and do not stop the rest, so the camera
// is still given back. A null or closed handle does nothing.
QCoro::Task<void> CameraService::closeCamera(HandlePtr handle) {
    if (!handle || handle->closed)
        co_return;
    stopMonitor();
    QPointer<CameraService> self(this);
    // Read before the first wait: the release goes on when the service is gone meanwhile.
    const QPointer<CaptureEngine> engine = engine_;
    const int releaseLimitMs = limits_.releaseMs;
    if (handle->recording) {
        try {
            co_await stopCaptureRecording(handle);
        } catch (const std::exception& error) {
            handle->recording = false;
            qCDebug(logWebcamSession).noquote() << withError(
                QStringLiteral("Stopping the recording on close failed"), QString::fromUtf8(error.what()));
        }
    }
    try {
        QCoro::Task<void> releasing =
            within(engineOf(engine).release(handle->handle), releaseLimitMs, kReleaseCall);
        co_await std::move(releasing);
    } catch (const std::exception& error) {
        qCDebug(logWebcamSession).noquote()
            << withError(QStringLiteral("Detaching the capture failed"), QString::fromUtf8(error.what()));
    }
    // Marked before the stream goes, so the capture methods refuse the handle from here on.
    handle->closed = true;
    release(handle->stream, handle->renderer);
    if (!self)
        co_return;
    // Cleared before the closed event, so a listener may open another camera at once; openCamera
    // refuses while openCapture_ is set.
    if (openCapture_ == handle)
        openCapture_.reset();
    Q_EMIT captureEvent({WebcamCaptureEventType::closed, {}});
}

// closeCamera takes the handle by value, which keeps it alive while openCapture_ is reset.
QCoro::Task<void> CameraService::disposeCameraService() {
    stopMonitor();
    if (openCapture_)
        co_await closeCamera(openCapture_);
}

// Rethrows the stored exception to find its type. A CaptureFailure already carries its code,
// platform and engine errors are judged by their text, and other types as well as a null pointer
// give camera-unavailable.
QString CameraService::cameraFailureCode(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("camera-unavailable");
    try {
        std::rethrow_exception(error);
    } catch (const CaptureFailure& failure) {
        return failure.code();
    } catch (const PlatformException& platform) {
        // Code and message are searched together, so a telling word in either is enough: the code
        // "busy" with an empty message gives camera-in-use.
        return codeFromErrorText(platform.code + QLatin1Char(' ') + platform.message);
    } catch (const CaptureEngineError& engine) {
        return codeFromErrorText(QString::fromUtf8(engine.what()));
    } catch (...) {
        return QStringLiteral("camera-unavailable");
    }
}

// Codes outside the stable set are replaced before they reach the peer. A null failure, for
// example, ends as camera-unavailable with status 422.
ApiError CameraService::apiErrorFromCameraFailure(const std::exception_ptr& failure) {
    QString code = cameraFailureCode(failure);
    if (!isStableErrorCode(code))
        code = QStringLiteral("camera-unavailable");
    if (code == QStringLiteral("camera-permission-denied"))
        return ApiError(403, code);
    if (code == QStringLiteral("camera-in-use"))
        return ApiError(409, code);
    return ApiError(422, code);
}
