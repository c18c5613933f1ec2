#include "session/host/LocalWebcamSession.h"

#include "core/ConsoleLog.h"
#include "session/Loggers.h"

#include <utility>

CaptureUnderWay::CaptureUnderWay(LocalPreviewRuntime& runtime) {
    runtime.capturesUnderWay.removeIf([](const Completion& call) { return call.isDone(); });
    runtime.capturesUnderWay.append(done_);
}

QCoro::Task<void> teardownLocalRuntime(std::shared_ptr<LocalPreviewRuntime> runtime) {
    if (runtime->closed)
        co_return;
    runtime->closed = true;
    runtime->recordingTimer.reset();
    QObject::disconnect(std::exchange(runtime->cameraEvents, {}));
    const QList<Completion> underWay = std::exchange(runtime->capturesUnderWay, {});
    for (const Completion& call : underWay)
        co_await call.wait();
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
