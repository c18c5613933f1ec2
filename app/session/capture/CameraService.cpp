#include "session/capture/CameraService.h"

#include "core/ConsoleLog.h"
#include "core/async/CallRace.h"
#include "core/wire/FormatError.h"
#include "core/wire/StableErrorCodes.h"
#include "session/Loggers.h"
#include "session/capture/CaptureErrors.h"
#include "session/capture/CaptureMethods.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QUuid>
#include <chrono>

namespace {
// Keys live outside the coroutines: GCC 12 rejects string literals inside
// co_await expressions.
const QString kHandle = QStringLiteral("handle");
const QString kTrackId = QStringLiteral("trackId");

// Tried in this order until the camera gives exactly one video track.
const QSize kSizeLadder[] = {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}, {4096, 3072},
                             {3840, 2880}, {2560, 1920}, {1920, 1440}, {1280, 960}, {640, 480}};

QString freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString englishUnnamed(int position) {
    return QStringLiteral("Webcam ") + QString::number(position);
}

QCborMap handleArgument(const CameraService::HandlePtr& handle) {
    return QCborMap{{QStringLiteral("handle"), handle->handle}};
}

// Replies the callers rely on being maps: an empty reply is a format error.
QCborMap requireMap(const QCborValue& reply) {
    if (!reply.isMap() || reply.toMap().isEmpty())
        throw FormatError("Missing native response");
    return reply.toMap();
}

QList<CaptureQuality> qualities(QSize standard, QSize high) {
    QList<CaptureQuality> result{CaptureQuality::standard};
    if (high != standard)
        result.append(CaptureQuality::high);
    return result;
}
} // namespace

CameraService::CameraService(MethodChannel& captureChannel, std::optional<QString> captureDirectoryOverride,
                             UnnamedLabel unnamedLabel, QObject* parent)
    : QObject(parent)
    , channel_(&captureChannel)
    , captureDirectoryOverride_(std::move(captureDirectoryOverride))
    , unnamedLabel_(unnamedLabel ? std::move(unnamedLabel) : UnnamedLabel(englishUnnamed)) {}

CameraService::~CameraService() {
    stopMonitor();
    if (openCapture_)
        release(openCapture_->stream, openCapture_->renderer);
}

QCoro::Task<QList<CameraDevice>> CameraService::listCameras() {
    const QList<MediaDeviceInfo> devices = co_await MediaDevices::enumerateDevices();
    deviceIds_.clear();
    labels_.clear();
    QList<CameraDevice> result;
    for (const auto& device : devices) {
        if (device.kind != QStringLiteral("videoinput"))
            continue;
        const QString id = freshId();
        const QString label = device.label.isEmpty() ? unnamedLabel_(int(result.size()) + 1) : device.label;
        deviceIds_.insert(id, device.deviceId);
        labels_.insert(id, label);
        result.append({id, device.deviceId, label});
    }
    co_return result;
}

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

void CameraService::release(const std::shared_ptr<MediaStream>& stream,
                            const std::shared_ptr<VideoRenderer>& renderer) {
    if (renderer)
        renderer->detach();
    if (stream)
        stream->dispose();
}

QCoro::Task<CameraService::HandlePtr> CameraService::openCamera(QString cameraId) {
    if (openCapture_)
        throw CaptureStateError("A camera is already open");
    if (!deviceIds_.contains(cameraId))
        throw CaptureStateError("The selected camera is unavailable");
    const QString deviceId = deviceIds_.value(cameraId);
    QPointer<CameraService> self(this);

    std::shared_ptr<MediaStream> stream;
    std::shared_ptr<CameraTrack> track;
    std::exception_ptr lastFailure;
    for (std::size_t step = 0; step < std::size(kSizeLadder); ++step) {
        const QSize size = kSizeLadder[step];
        try {
            // A named request: GCC 12 destroys braced temporaries inside co_await twice.
            const CameraConstraints request{deviceId, size.width(), size.height(), 30, true};
            auto candidate = co_await MediaDevices::getUserMedia(request);
            if (candidate->videoTracks().size() == 1) {
                stream = std::move(candidate);
                track = stream->videoTracks().front();
                break;
            }
            candidate->dispose();
            lastFailure =
                std::make_exception_ptr(CaptureFailure(QStringLiteral("unsupported-camera-profile")));
        } catch (...) {
            lastFailure = std::current_exception();
        }
        if (!self)
            throw CaptureStateError("The capture handle is closed");
    }
    if (!track) {
        const QString code = cameraFailureCode(lastFailure);
        Q_EMIT captureEvent({WebcamCaptureEventType::error, code});
        throw CaptureFailure(code);
    }

    auto renderer = std::make_shared<VideoRenderer>();
    QString handleText;
    std::exception_ptr failure;
    try {
        auto rendered = qCoro(renderer.get(), &VideoRenderer::firstFrameRendered,
                              std::chrono::milliseconds(limits_.firstFrameMs));
        renderer->attachTrack(track);
        const auto first = co_await rendered;
        if (!first)
            throw CaptureTimeout(QStringLiteral("The camera rendered no frame in time"));

        const QCborMap arguments1 = QCborMap{{kTrackId, track->id()}};
        const QCborValue attached = co_await call(CaptureMethods::attach, arguments1, 0);
        const QCborValue handleValue = attached.toMap().value(QStringLiteral("handle"));
        if (!attached.isMap() || !handleValue.isString() || handleValue.toString().isEmpty())
            throw FormatError("Invalid native capture handle");
        handleText = handleValue.toString();

        QDeadlineTimer deadline(limits_.readyMs);
        while (true) {
            const QCborMap arguments2 = QCborMap{{kHandle, handleText}};
            const QCborValue ready = co_await call(CaptureMethods::ready, arguments2, 0);
            if (ready.isTrue())
                break;
            if (deadline.hasExpired())
                throw std::runtime_error("The native archive frame did not become ready");
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }

        const QCborMap arguments3 = QCborMap{{kHandle, handleText}};
        const QCborValue profile = co_await call(CaptureMethods::profile, arguments3, 0);
        const QCborMap profileMap = profile.toMap();
        const int width = int(lenientInteger(profileMap.value(QStringLiteral("width")))
                                  .value_or(track->width() > 0 ? track->width() : 640));
        const int height = int(lenientInteger(profileMap.value(QStringLiteral("height")))
                                   .value_or(track->height() > 0 ? track->height() : 480));
        const int fps = std::clamp(track->fps() > 0 ? track->fps() : 30, 1, 30);

        auto handle = std::make_shared<CaptureHandle>();
        handle->handle = handleText;
        handle->deviceId = deviceId;
        handle->stream = stream;
        handle->track = track;
        handle->renderer = renderer;
        handle->capabilities = {width, height, fps,
                                qualities(CaptureSizes::photoSize(width, height, CaptureQuality::standard),
                                          CaptureSizes::photoSize(width, height, CaptureQuality::high)),
                                qualities(CaptureSizes::videoSize(width, height, CaptureQuality::standard),
                                          CaptureSizes::videoSize(width, height, CaptureQuality::high))};
        const QSize preview = CaptureSizes::fitVideoSize(width, height, 1280, 720);
        handle->previewWidth = preview.width();
        handle->previewHeight = preview.height();
        handle->previewFps = 30;
        if (!self)
            throw CaptureStateError("The capture handle is closed");
        openCapture_ = handle;
        startMonitor(handle);
        Q_EMIT captureEvent({WebcamCaptureEventType::opened, {}});
        co_return handle;
    } catch (...) {
        failure = std::current_exception();
    }
    // Clean-up after a failed open; its own failures do not replace the one that stopped the open.
    if (!handleText.isEmpty()) {
        try {
            const QCborMap arguments4 = QCborMap{{kHandle, handleText}};
            co_await call(CaptureMethods::detach, arguments4, 0);
        } catch (const std::exception& error) {
            qCDebug(logWebcamSession).noquote() << withError(
                QStringLiteral("Detach after a failed open failed"), QString::fromUtf8(error.what()));
        }
    }
    release(stream, renderer);
    std::rethrow_exception(failure);
}

QCoro::Task<QCborValue> CameraService::call(QString method, QCborMap arguments, int limitMs) {
    if (!channel_)
        throw PlatformException(QStringLiteral("channel-closed"),
                                QStringLiteral("The capture channel is gone"));
    if (limitMs <= 0)
        co_return co_await channel_->invokeMethod(method, arguments);
    // Made before the wait: GCC destroys a capturing lambda inside a co_await twice.
    QCoro::Task<QCborValue> racing =
        awaitWithin(channel_->invokeMethod(method, arguments), limitMs, [method] {
            return std::make_exception_ptr(CaptureTimeout(method + QStringLiteral(" timed out")));
        });
    co_return co_await std::move(racing);
}

void CameraService::requireOpenCapture(const HandlePtr& handle) const {
    if (!handle || handle->closed || handle != openCapture_)
        throw CaptureStateError("The capture handle is closed");
}

QString CameraService::captureDirectory() {
    if (captureDirectory_)
        return *captureDirectory_;
    const QString folder = captureDirectoryOverride_.value_or(
        QDir(QDir::tempPath()).filePath(QStringLiteral("vistaro/capture")));
    QDir().mkpath(folder);
    captureDirectory_ = folder;
    return folder;
}

QCoro::Task<CaptureResult> CameraService::capturePhoto(HandlePtr handle, CaptureQuality quality) {
    requireOpenCapture(handle);
    if (handle->recording)
        throw CaptureStateError("Photos cannot be taken while recording");
    if (!handle->capabilities.photoQualities.contains(quality))
        throw CaptureStateError("The photo quality is unavailable");
    const QString path = QDir(captureDirectory()).filePath(freshId() + QStringLiteral(".jpg"));
    const QSize size =
        CaptureSizes::photoSize(handle->capabilities.width, handle->capabilities.height, quality);
    const QCborMap arguments5 =
        QCborMap{{kHandle, handle->handle},
                 {QStringLiteral("path"), path},
                 {QStringLiteral("maxWidth"), size.width()},
                 {QStringLiteral("maxHeight"), size.height()},
                 {QStringLiteral("jpegQuality"), quality == CaptureQuality::high ? 92 : 90}};
    const QCborValue reply = co_await call(CaptureMethods::photo, arguments5, limits_.photoMs);
    co_return CaptureResult::parse(requireMap(reply));
}

QCoro::Task<QCborMap> CameraService::startCaptureRecording(HandlePtr handle, CaptureQuality quality) {
    requireOpenCapture(handle);
    if (handle->recording)
        throw CaptureStateError("Recording is already active");
    if (!handle->capabilities.videoQualities.contains(quality))
        throw CaptureStateError("The video quality is unavailable");
    const QString path = QDir(captureDirectory()).filePath(freshId() + QStringLiteral(".mp4"));
    const QSize size =
        CaptureSizes::videoSize(handle->capabilities.width, handle->capabilities.height, quality);
    const QCborMap arguments6 =
        QCborMap{{kHandle, handle->handle},
                 {QStringLiteral("path"), path},
                 {QStringLiteral("maxWidth"), size.width()},
                 {QStringLiteral("maxHeight"), size.height()},
                 {QStringLiteral("fps"), 30},
                 {QStringLiteral("bitrate"), quality == CaptureQuality::high ? 8000000 : 4000000}};
    const QCborValue reply =
        co_await call(CaptureMethods::startRecording, arguments6, limits_.startRecordingMs);
    handle->recording = true;
    Q_EMIT captureEvent({WebcamCaptureEventType::recordingStarted, {}});
    co_return requireMap(reply);
}

QCoro::Task<CaptureResult> CameraService::stopCaptureRecording(HandlePtr handle) {
    requireOpenCapture(handle);
    if (!handle->recording)
        throw CaptureStateError("Recording is not active");
    const QString posterPath = QDir(captureDirectory()).filePath(freshId() + QStringLiteral("_poster.jpg"));
    try {
        const QCborMap arguments7 = QCborMap{{kHandle, handle->handle},
                                             {QStringLiteral("posterPath"), posterPath},
                                             {QStringLiteral("posterQuality"), 85}};
        const QCborValue reply =
            co_await call(CaptureMethods::stopRecording, arguments7, limits_.stopRecordingMs);
        CaptureResult result = CaptureResult::parse(requireMap(reply));
        Q_EMIT captureEvent({WebcamCaptureEventType::recordingStopped, {}});
        handle->recording = false;
        co_return result;
    } catch (...) {
        handle->recording = false;
        throw;
    }
}

QCoro::Task<QSize> CameraService::setCapturePreviewProfile(HandlePtr handle, int fps, int maxHeight,
                                                           int maxWidth) {
    requireOpenCapture(handle);
    const QSize size = CaptureSizes::fitVideoSize(handle->capabilities.width, handle->capabilities.height,
                                                  maxWidth, maxHeight);
    const QCborMap arguments8 = QCborMap{{kTrackId, handle->track->id()},
                                         {QStringLiteral("maxWidth"), size.width()},
                                         {QStringLiteral("maxHeight"), size.height()}};
    co_await call(CaptureMethods::setPreviewProfile, arguments8, 0);
    handle->previewWidth = size.width();
    handle->previewHeight = size.height();
    handle->previewFps = std::clamp(fps, 1, 30);
    co_return size;
}

QCoro::Task<void> CameraService::setDirectPreviewProfile(HandlePtr handle, bool high) {
    requireOpenCapture(handle);
    const auto& caps = handle->capabilities;
    const QSize size = high ? CaptureSizes::fitVideoSize(caps.width, caps.height, 3840, 2160)
                            : CaptureSizes::fitVideoSize(caps.width, caps.height, 1280, 720);
    const QCborMap arguments9 = QCborMap{{kTrackId, handle->track->id()},
                                         {QStringLiteral("maxWidth"), size.width()},
                                         {QStringLiteral("maxHeight"), size.height()},
                                         {QStringLiteral("maxFps"), caps.fps}};
    co_await call(CaptureMethods::setDirectPreviewProfile, arguments9, 0);
    handle->previewWidth = size.width();
    handle->previewHeight = size.height();
    handle->previewFps = caps.fps;
}

QCoro::Task<QCborMap> CameraService::readCaptureProfile(HandlePtr handle) {
    requireOpenCapture(handle);
    const QCborValue reply = co_await call(CaptureMethods::profile, handleArgument(handle), 0);
    co_return requireMap(reply);
}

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

void CameraService::stopMonitor() {
    monitor_.reset();
}

QCoro::Task<void> CameraService::checkDevice(HandlePtr handle) {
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
        if (!present && !handle->closed && handle == openCapture_) {
            stopMonitor();
            Q_EMIT captureEvent({WebcamCaptureEventType::error, QStringLiteral("camera-disconnected")});
        }
    } catch (const std::exception& error) {
        qCDebug(logWebcamSession).noquote()
            << withError(QStringLiteral("Camera check failed"), QString::fromUtf8(error.what()));
    }
    if (self)
        monitorBusy_ = false;
}

QCoro::Task<void> CameraService::closeCamera(HandlePtr handle) {
    if (!handle || handle->closed)
        co_return;
    stopMonitor();
    QPointer<CameraService> self(this);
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
        co_await call(CaptureMethods::detach, handleArgument(handle), limits_.detachMs);
    } catch (const std::exception& error) {
        qCDebug(logWebcamSession).noquote()
            << withError(QStringLiteral("Detaching the capture failed"), QString::fromUtf8(error.what()));
    }
    handle->closed = true;
    release(handle->stream, handle->renderer);
    if (!self)
        co_return;
    if (openCapture_ == handle)
        openCapture_.reset();
    Q_EMIT captureEvent({WebcamCaptureEventType::closed, {}});
}

QCoro::Task<void> CameraService::disposeCameraService() {
    stopMonitor();
    if (openCapture_)
        co_await closeCamera(openCapture_);
}

std::optional<qint64> CameraService::lenientInteger(const QCborValue& value) {
    if (value.isInteger())
        return value.toInteger();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 parsed =
        (value.isString() ? value.toString() : value.toDiagnosticNotation()).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

QString CameraService::cameraFailureCode(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("camera-unavailable");
    try {
        std::rethrow_exception(error);
    } catch (const CaptureFailure& failure) {
        return failure.code();
    } catch (const PlatformException& platform) {
        const QString text = (platform.code + QLatin1Char(' ') + platform.message).toLower();
        for (const char* word : {"permission", "denied", "notallowed"})
            if (text.contains(QLatin1String(word)))
                return QStringLiteral("camera-permission-denied");
        for (const char* word : {"busy", "in use", "notreadable"})
            if (text.contains(QLatin1String(word)))
                return QStringLiteral("camera-in-use");
        return QStringLiteral("camera-unavailable");
    } catch (...) {
        return QStringLiteral("camera-unavailable");
    }
}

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
