/*
 * Changes a running preview's profile, checks that the encoder produces frames afterwards, and
 * watches for stalls and gathers statistics while it runs. setSessionPreview and
 * verifyReplacementPreview share one pattern: read the frame count, change the source, apply the
 * sender parameters, wait for progress from that count. checkPreviewHealth compares successive
 * samples kept in the runtime's health values and passes a stall to onEncoderStalled. After an
 * await, the alive flag is tested before the engine is used, and isCurrent tells whether the
 * runtime still belongs to the session.
 */
#include "session/host/HostPreviewCare.h"

#include "core/ConsoleLog.h"
#include "core/log/CaptureProfiling.h"
#include "core/wire/ApiError.h"
#include "session/Loggers.h"
#include "session/host/CleanupStep.h"
#include "session/host/WebcamSessionNotifier.h"
#include "session/webrtc/PreviewSender.h"
#include "session/webrtc/RtpStatsSummary.h"

#include <stdexcept>

namespace {

qint64 framesEncodedOf(const QList<RtcStatsEntry>& report) {
    const std::optional<EncoderProgress> progress = encoderProgress(report);
    return progress ? progress->framesEncoded : 0;
}

} // namespace

HostPreviewCare::HostPreviewCare(WebcamSessionNotifier& engine)
    : engine_(engine) {}

// Compares the address as well as the id: a runtime replaced under the same session id is no
// longer current, even if it was never closed.
bool HostPreviewCare::isCurrent(const QString& sessionId, const CapturePreviewRuntime& runtime) const {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    return session && session->runtime.get() == &runtime && !runtime.closed;
}

QCoro::Task<void> HostPreviewCare::setSessionPreview(QString sessionId, PreviewPreference preference) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    const std::shared_ptr<CapturePreviewRuntime> runtime = session ? session->runtime : nullptr;
    const std::shared_ptr<CameraService> camera = runtime ? runtime->camera : nullptr;
    const CameraService::HandlePtr capture = runtime ? runtime->capture() : nullptr;
    const std::shared_ptr<PeerConnection> connection = runtime ? runtime->peerConnection : nullptr;
    // A codec change is refused here; only size and frame rate can change on a running preview.
    // The order of the tests matters, since runtime is dereferenced only once the earlier ones
    // show it is there.
    if (!camera || !capture || !connection || !runtime->senderId ||
        preference.codec != runtime->cameras->preview.codec)
        throw ApiError(409, QStringLiteral("session-not-ready"));
    const std::shared_ptr<bool> alive = engine_.alive();

    // Read before anything changes, so that frames encoded earlier cannot pass for progress of the
    // new profile.
    const qint64 baseline = framesEncodedOf(co_await connection->getStats());
    const PreviewPreference previous = runtime->cameras->preview;
    runtime->health.reset();
    std::exception_ptr failure;
    try {
        co_await camera->setCapturePreviewProfile(capture, frameRateFps(preference), preference.maxHeight,
                                                  preference.maxWidth);
        // The values are read back from the capture instead of being taken from the preference,
        // which only states maximums for the size.
        applyPreviewSenderParameters(*connection, capture->previewFps, capture->previewHeight,
                                     capture->previewWidth);
        if (!co_await waitForEncoderProgress(*connection, baseline))
            throw ApiError(409, QStringLiteral("preview-negotiation-failed"));
    } catch (...) {
        // Kept for later, since co_await is not allowed inside a catch block and the restore below
        // needs it.
        failure = std::current_exception();
    }
    // A session gone or replaced meanwhile outranks a failure: the answer is 404 and nothing is
    // restored.
    if (!*alive || !isCurrent(sessionId, *runtime))
        throw ApiError(404, QStringLiteral("session-not-found"));

    if (failure) {
        qCWarning(logWebcamSession).noquote()
            << withError(QStringLiteral("Preview change failed"), errorText(failure));
        // Camera and sender go back to the previous profile. If even that fails the session is
        // ended, because its preview can no longer be relied on to match the stored preference.
        try {
            co_await camera->setCapturePreviewProfile(capture, frameRateFps(previous), previous.maxHeight,
                                                      previous.maxWidth);
            applyPreviewSenderParameters(*connection, capture->previewFps, capture->previewHeight,
                                         capture->previewWidth);
        } catch (...) {
            qCWarning(logWebcamSession).noquote() << withError(
                QStringLiteral("Restoring the previous preview failed"), errorText(std::current_exception()));
            if (*alive && isCurrent(sessionId, *runtime))
                engine_.lifecycle().startEndingIncomingSession(
                    {.errorCode = QStringLiteral("preview-negotiation-failed")});
        }
        // Sorts the stored failure by type: an ApiError keeps its own status and code, anything
        // else becomes 409 "preview-negotiation-failed".
        try {
            std::rethrow_exception(failure);
        } catch (const ApiError&) {
            throw;
        } catch (...) {
            throw ApiError(409, QStringLiteral("preview-negotiation-failed"));
        }
    }

    // Stored only now, so that until the encoder has moved the old preference remains the one in
    // force. A later stall also gets its one reapplication again.
    runtime->cameras->preview = preference;
    runtime->health.reapplied = false;
    runtime->health.stallCount = 0;
    engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& document) {
        SessionStateDocument next = document;
        next.previewWidth = capture->previewWidth;
        next.previewHeight = capture->previewHeight;
        next.previewFps = capture->previewFps;
        return next;
    });
}

// Failures are thrown to the caller; the old track is not put back here, and the stored preference
// stays untouched.
QCoro::Task<void> HostPreviewCare::verifyReplacementPreview(std::shared_ptr<CapturePreviewRuntime> runtime,
                                                            CameraService::HandlePtr handle) {
    const std::shared_ptr<PeerConnection> connection = runtime->peerConnection;
    if (!connection || !runtime->senderId)
        throw std::logic_error("The camera preview sender is unavailable");
    // Read while the old track is still attached, so its frames are not mistaken for those of the
    // new camera.
    const qint64 baseline = framesEncodedOf(co_await connection->getStats());
    runtime->health.reset();
    connection->replaceTrack(handle->track);
    applyPreviewSenderParameters(*connection, handle->previewFps, handle->previewHeight,
                                 handle->previewWidth);
    if (!co_await waitForEncoderProgress(*connection, baseline))
        throw std::runtime_error("The replacement camera preview did not encode frames");
    runtime->health.reapplied = false;
    runtime->health.stallCount = 0;
}

QCoro::Task<void> HostPreviewCare::checkPreviewHealth(QString sessionId,
                                                      std::shared_ptr<CapturePreviewRuntime> runtime) {
    PreviewHealthValues& health = runtime->health;
    const std::shared_ptr<PeerConnection> connection = runtime->peerConnection;
    const std::shared_ptr<CameraService> camera = runtime->camera;
    const CameraService::HandlePtr capture = runtime->capture();
    // A check still awaiting its figures makes the next one return at once, so two never swap the
    // same previous values.
    if (health.healthBusy || !isCurrent(sessionId, *runtime) || !connection || !camera || !capture)
        co_return;
    // Without a connection a still encoder proves nothing, so the stall count starts over.
    if (connection->connectionState() != u"connected") {
        health.stallCount = 0;
        co_return;
    }
    const std::shared_ptr<bool> alive = engine_.alive();
    health.healthBusy = true;
    std::exception_ptr failure;
    try {
        const std::optional<EncoderProgress> progress = encoderProgress(co_await connection->getStats());
        const CaptureProfile profile = co_await camera->readCaptureProfile(capture);
        if (!*alive)
            co_return;
        const qint64 framesEncoded = progress ? progress->framesEncoded : 0;
        const qint64 packetsSent = progress ? progress->packetsSent : 0;
        const qint64 cameraFrames = profile.framesReceived;
        const std::optional<qint64> previousCamera = std::exchange(health.previousCameraFrames, cameraFrames);
        const std::optional<qint64> previousEncoded =
            std::exchange(health.previousFramesEncoded, framesEncoded);
        const std::optional<qint64> previousPackets = std::exchange(health.previousPacketsSent, packetsSent);
        // These are totals, so flowing holds even while the encoder stands still; only advanced
        // tells movement since the last check.
        const bool flowing = framesEncoded > 0 || packetsSent > 0;
        const bool advanced = (previousEncoded && framesEncoded > *previousEncoded) ||
                              (previousPackets && packetsSent > *previousPackets);

        // Before the first start, any frame or packet is enough; afterwards a counter must have
        // grown since the last check, which also covers the return after an interruption.
        if (isCurrent(sessionId, *runtime) && ((!runtime->trace->everStarted() && flowing) || advanced)) {
            runtime->trace->markPreviewStarted(
                {{QStringLiteral("basis"), QStringLiteral("outbound-rtp")},
                 {QStringLiteral("size"),
                  QString::number(capture->previewWidth) + u'x' + QString::number(capture->previewHeight)}});
        }
        if (flowing)
            engine_.lifecycle().markIncomingPreviewing(sessionId);

        // A stall is the camera delivering frames while the encoder stands still, three checks running.
        const bool firstSample = !previousCamera || !previousEncoded || !previousPackets;
        if (!firstSample) {
            // A camera that delivers nothing gives the encoder nothing to do, so that is no stall.
            // With the camera at 300, 330, 360 and 390 frames while encoded frames and packets
            // stand still, the first sample only sets the mark and the count reaches 3 at 390.
            if (cameraFrames <= *previousCamera || advanced) {
                health.stallCount = 0;
            } else if (++health.stallCount >= 3) {
                onEncoderStalled(sessionId, *runtime, *connection, *capture);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure && !runtime->closed)
        qCWarning(logWebcamSession).noquote()
            << QStringLiteral("[WebRTC][capture] Preview health check failed (") + errorTypeName(failure) +
                   u')';
    // Released after a failure as well, or no later check would run for this runtime.
    health.healthBusy = false;
}

// The first stall reapplies the sender profile, a later one ends the session. A recovery in
// between does not clear reapplied; a successful profile change or camera replacement does.
void HostPreviewCare::onEncoderStalled(const QString& sessionId, CapturePreviewRuntime& runtime,
                                       PeerConnection& connection, const CaptureHandle& capture) {
    PreviewHealthValues& health = runtime.health;
    health.stallCount = 0;
    runtime.trace->markPreviewInterrupted(QStringLiteral("encoder-stalled"));
    const bool current = isCurrent(sessionId, runtime);
    if (!health.reapplied) {
        health.reapplied = true;
        // Without a sender there is nothing to reapply, so even a first stall goes straight on to
        // ending the session.
        if (current && runtime.senderId) {
            qCWarning(logWebcamSession) << "[WebRTC][capture] Preview encoder stalled while camera frames "
                                           "continued; reapplying the negotiated sender profile once";
            applyPreviewSenderParameters(connection, capture.previewFps, capture.previewHeight,
                                         capture.previewWidth);
            return;
        }
    }
    qCWarning(logWebcamSession) << "[WebRTC][capture] Preview encoder did not recover; ending session";
    if (current)
        engine_.lifecycle().startEndingIncomingSession(
            {.errorCode = QStringLiteral("preview-negotiation-failed")});
}

// Has its own busy flag and previous values, apart from those of the health check, so neither
// disturbs the other's comparisons.
QCoro::Task<void> HostPreviewCare::collectCaptureStats(QString sessionId,
                                                       std::shared_ptr<CapturePreviewRuntime> runtime) {
    PreviewHealthValues& health = runtime->health;
    const std::shared_ptr<PeerConnection> connection = runtime->peerConnection;
    const std::shared_ptr<CameraService> camera = runtime->camera;
    const CameraService::HandlePtr capture = runtime->capture();
    if (health.statsBusy || !isCurrent(sessionId, *runtime) || !connection || !camera || !capture)
        co_return;
    const std::shared_ptr<bool> alive = engine_.alive();
    health.statsBusy = true;
    std::exception_ptr failure;
    try {
        const QList<RtcStatsEntry> report = co_await connection->getStats();
        const CaptureProfile profile = co_await camera->readCaptureProfile(capture);
        if (*alive && isCurrent(sessionId, *runtime)) {
            const RtpStatsSummary summary = summarizeRtpStats(report, true, runtime->previousStats);
            TraceFields fields = summary.fields;
            fields.append({QStringLiteral("details"),
                           connectionDetails(runtime->cameras->preview.codec, *connection) +
                               QStringLiteral(", archiveFrames=") + QString::number(profile.framesReceived) +
                               QStringLiteral(", archiveSize=") + QString::number(profile.width) + u'x' +
                               QString::number(profile.height) + QStringLiteral(", ") + summary.text});
            runtime->trace->event(QStringLiteral("profile"), fields);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure && !runtime->closed)
        warnStatsCollectionFailed(QStringLiteral("capture][tx"), failure);
    health.statsBusy = false;
}

void HostPreviewCare::startCaptureStats(const QString& sessionId,
                                        const std::shared_ptr<CapturePreviewRuntime>& runtime) {
    if (!captureProfilingEnabled())
        return;
    runtime->statsTimer.reset();
    collectCaptureStats(sessionId, runtime);
    const std::shared_ptr<bool> alive = engine_.alive();
    // The runtime owns the timer, so a strong pointer in its callback would keep the runtime alive
    // in a cycle.
    const std::weak_ptr<CapturePreviewRuntime> watched = runtime;
    runtime->statsTimer = startRuntimeTimer(engine_.dependencies().limits.statsInterval, true,
                                            [this, alive, sessionId, watched] {
                                                if (const auto current = watched.lock(); current && *alive)
                                                    collectCaptureStats(sessionId, current);
                                            });
}
