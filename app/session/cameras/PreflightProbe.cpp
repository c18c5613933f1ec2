/*
 * Answers a paired controller's question whether this desktop can serve it: what the peer may do,
 * whether a camera is there and whether the host is busy. The camera check opens a service just
 * for this question.
 */
#include "session/cameras/PreflightProbe.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "session/Loggers.h"
#include "session/capture/CameraService.h"

namespace {
QCoro::Task<bool> anyCameraListed(CaptureEngine& captureEngine) {
    CameraService service(captureEngine, std::nullopt);
    bool listed = false;
    try {
        const QList<CameraDevice> cameras = co_await service.listCameras();
        listed = !cameras.isEmpty();
    } catch (const std::exception& error) {
        qCWarning(logWebcamSession).noquote()
            << withError(QStringLiteral("Preflight camera listing failed"), QString::fromUtf8(error.what()));
    }
    // A separate try, so that the service is disposed of even after a failed listing, and a failed
    // disposal does not change the answer already found.
    try {
        co_await service.disposeCameraService();
    } catch (const std::exception& error) {
        qCWarning(logWebcamSession).noquote() << withError(
            QStringLiteral("Preflight camera service disposal failed"), QString::fromUtf8(error.what()));
    }
    co_return listed;
}
} // namespace

QCoro::Task<PreflightReply> buildPreflightReply(FavoriteDevice peer, PreflightSources sources) {
    if (!isDesktopDevice(sources.device.deviceType))
        throw ApiError(403, QStringLiteral("capture-device-required"));
    PreflightReply reply;
    reply.permissions = SessionPermissions::of(peer);
    if (peer.allowViewWebcam)
        reply.hasCamera = co_await anyCameraListed(sources.captureEngine);
    // An empty callback counts as not busy; calling it would throw std::bad_function_call.
    reply.busy = sources.busy && sources.busy();
    co_return reply;
}
