/*
 * Releases a local preview's runtime in one of two ways: teardownLocalRuntime waits for camera
 * calls under way and then closes the camera, while disposeLocalRuntime drops everything at once.
 * Both pass through closeRuntime first, so whichever comes first does the work and a later call
 * returns without effect.
 */
#include "session/host/LocalWebcamSession.h"

#include "core/ConsoleLog.h"
#include "session/Loggers.h"

#include <utility>

CaptureUnderWay::CaptureUnderWay(LocalPreviewRuntime& runtime) {
    // Finished calls are pruned here because the destructor only completes its entry and leaves it
    // in the list.
    runtime.capturesUnderWay.removeIf([](const Completion& call) { return call.isDone(); });
    runtime.capturesUnderWay.append(done_);
}

namespace {
// Marks the runtime closed and stops what runs on its own; false when it was closed already.
bool closeRuntime(LocalPreviewRuntime& runtime) {
    if (runtime.closed)
        return false;
    runtime.closed = true;
    runtime.recordingTimer.reset();
    QObject::disconnect(std::exchange(runtime.cameraEvents, {}));
    return true;
}
} // namespace

void disposeLocalRuntime(LocalPreviewRuntime& runtime) {
    if (!closeRuntime(runtime))
        return;
    runtime.capturesUnderWay.clear();
    runtime.capture.reset();
    runtime.camera.reset();
}

QCoro::Task<void> teardownLocalRuntime(std::shared_ptr<LocalPreviewRuntime> runtime) {
    if (!closeRuntime(*runtime))
        co_return;
    // The list is moved out first, so nothing that runs during the waits can change it under the
    // loop.
    const QList<Completion> underWay = std::exchange(runtime->capturesUnderWay, {});
    for (const Completion& call : underWay)
        co_await call.wait();
    // Taken only after the waits, so calls still finishing find the camera and capture in the
    // runtime.
    const std::shared_ptr<CameraService> camera = std::exchange(runtime->camera, nullptr);
    const CameraService::HandlePtr capture = std::exchange(runtime->capture, nullptr);
    if (!camera)
        co_return;
    if (capture) {
        try {
            co_await camera->closeCamera(capture);
        } catch (...) {
            qCWarning(logWebcamSession).noquote() << withError(
                QStringLiteral("Closing the local camera failed"), errorText(std::current_exception()));
        }
    }
    try {
        co_await camera->disposeCameraService();
    } catch (...) {
        qCWarning(logWebcamSession).noquote() << withError(
            QStringLiteral("Disposing the local camera service failed"), errorText(std::current_exception()));
    }
}
