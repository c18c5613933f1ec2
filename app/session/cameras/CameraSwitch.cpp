/*
 * Switches a running session to another of its cameras and goes back to the old one if that fails.
 * selectSessionCamera checks the request, then replaceCapture does the closing, opening and
 * preview check, for the switch and for the way back alike. Both work on the shared
 * SessionCameraRuntime, which the session can close during any wait, so its state is checked again
 * after the waits. The selected camera's id changes only after success, which is how the way back
 * knows what to reopen.
 */
#include "session/cameras/CameraSwitch.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "session/Loggers.h"
#include "session/cameras/CameraDescriptors.h"
#include "session/capture/CaptureErrors.h"

#include <algorithm>
#include <utility>

namespace {
const QString kCameraUnavailable = QStringLiteral("camera-unavailable");

// A switch whose session ended while it waited goes no further.
void requireLive(const SessionCameraRuntime& runtime) {
    if (runtime.closed || !runtime.cameraService)
        throw ApiError(404, QStringLiteral("session-not-found"));
}

// A camera failure keeps its code (as 403, 409 or 422); anything else is 422 "camera-unavailable".
ApiError switchError(const std::exception_ptr& failure) {
    // Rethrowing is how the type of a stored exception is found out.
    try {
        std::rethrow_exception(failure);
    } catch (const CaptureFailure&) {
        return CameraService::apiErrorFromCameraFailure(failure);
    } catch (...) {
        return ApiError(422, kCameraUnavailable);
    }
}

// Closes the open camera, opens the listed one with the session's preview and confirms that the
// live preview sends it. The new handle is the runtime's capture as soon as it is open, so that a
// later failure or the session's end closes it.
QCoro::Task<void> replaceCapture(std::shared_ptr<SessionCameraRuntime> runtime, QString listingId) {
    // The handle leaves the runtime before the wait, so that nothing else finds it there and
    // closes it a second time.
    if (CameraService::HandlePtr previous = std::exchange(runtime->capture, nullptr)) {
        co_await runtime->cameraService->closeCamera(previous);
        requireLive(*runtime);
    }
    CameraService::HandlePtr handle = co_await runtime->cameraService->openCamera(listingId);
    // The session ended while the camera was opening. The runtime does not hold this handle yet,
    // so it has to be closed here or the camera would stay open.
    if (runtime->closed && runtime->cameraService)
        co_await runtime->cameraService->closeCamera(handle);
    requireLive(*runtime);
    runtime->capture = handle;

    // A copy, so that the three values passed on belong together even if the runtime's preference
    // changes during the wait.
    const PreviewPreference preference = runtime->preview;
    co_await runtime->cameraService->setCapturePreviewProfile(handle, frameRateFps(preference),
                                                              preference.maxHeight, preference.maxWidth);
    requireLive(*runtime);
    QCoro::Task<void> verifying = runtime->verifyReplacementPreview(handle);
    co_await verifying;
    requireLive(*runtime);
}
} // namespace

QCoro::Task<void> selectSessionCamera(std::shared_ptr<SessionCameraRuntime> runtime, QString publicCameraId,
                                      FavoriteDevice peer) {
    if (!peer.allowSelectWebcam)
        throw ApiError(403, QStringLiteral("select-webcam-not-allowed"));
    requireLive(*runtime);
    if (runtime->recordingState != WebcamRecordingState::idle || runtime->artifactCaptureRunning)
        throw ApiError(409, QStringLiteral("invalid-session-state"));
    const auto descriptor =
        std::find_if(runtime->descriptors.cbegin(), runtime->descriptors.cend(),
                     [&](const CameraDescriptor& camera) { return camera.id == publicCameraId; });
    if (descriptor == runtime->descriptors.cend() || !runtime->listingIds.contains(publicCameraId))
        throw ApiError(422, kCameraUnavailable);
    // Stands before the interval check, so choosing the current camera again neither gets a 429
    // nor restarts the interval. It stands after the recording check, so during a recording it is
    // still a 409.
    if (publicCameraId == runtime->selectedCameraId)
        co_return;
    const qint64 now = runtime->clock();
    // With the last attempt at 10000, a request at 14999 is refused (4999 < 5000) and one at 15000
    // goes ahead. The first switch has no earlier time to compare with.
    if (runtime->lastSwitchAt && now - *runtime->lastSwitchAt < cameraSwitchIntervalMs)
        throw ApiError(429, QStringLiteral("rate-limited"));
    runtime->lastSwitchAt = now;

    // Name and listing id are copied now, because the iterator points into the runtime's list,
    // which may change during the waits below.
    const QString name = descriptor->name;
    const QString listingId = runtime->listingIds.value(publicCameraId);
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and restoring the old camera has to wait.
    std::exception_ptr failure;
    try {
        co_await replaceCapture(runtime, listingId);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        const CameraService::HandlePtr handle = runtime->capture;
        runtime->selectedCameraId = publicCameraId;
        runtime->selectedCameraName = name;
        runtime->publishChange(
            {publicCameraId, name, handle->previewWidth, handle->previewHeight, handle->previewFps});
        // Only the selected camera's entry changes: it now describes the camera that is open.
        for (CameraDescriptor& camera : runtime->descriptors) {
            // The name was cleaned when the descriptor was first built, and cleaning it again
            // changes nothing, so it can stand in for the label. The two blank fields are not read
            // by the builder.
            if (camera.id == publicCameraId)
                camera = buildCameraDescriptor({{}, {}, camera.name}, handle->capabilities, camera.id, true);
        }
        co_return;
    }

    // If the session ended during the switch, the caller gets 404 and no camera is reopened.
    requireLive(*runtime);
    // Fixed before the way back is tried, so the caller learns why the switch failed, whatever
    // happens next.
    const ApiError error = switchError(failure);
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Webcam switch failed"), errorText(failure));
    const std::optional<QString> previousListingId =
        runtime->listingIds.contains(runtime->selectedCameraId)
            ? std::optional<QString>(runtime->listingIds.value(runtime->selectedCameraId))
            : std::nullopt;
    bool restored = false;
    if (previousListingId) {
        try {
            // If the new camera had been opened and failed only later, it is the runtime's capture
            // now, and this call closes it first.
            co_await replaceCapture(runtime, *previousListingId);
            restored = true;
        } catch (...) {
            qCWarning(logWebcamSession).noquote() << withError(
                QStringLiteral("Restoring the previous webcam failed"), errorText(std::current_exception()));
        }
    }
    // A session that closed during the restore has already ended and is not ended again.
    if (!restored && !runtime->closed)
        runtime->endSessionWithError(kCameraUnavailable);
    throw error;
}
