/*
 * Sets the limits of the preview's sender and finds out from its statistics whether frames are
 * really being encoded. waitForEncoderProgress polls the connection and passes each report to
 * encoderProgress, comparing the frame count with a baseline that the caller supplies. Failures to
 * apply parameters are logged and not reported to the caller.
 */
#include "session/webrtc/PreviewSender.h"

#include "session/Loggers.h"
#include "session/webrtc/RtpStatsSummary.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <chrono>

void applyPreviewSenderParameters(PeerConnection& connection, int fps, int height, int width) {
    // The current parameters are read, changed and written back, so fields not touched below, such
    // as rid and active, keep their values.
    RtpSendParameters parameters = connection.getParameters();
    if (parameters.encodings.isEmpty()) {
        qCWarning(logWebcamSession).noquote()
            << QStringLiteral("[WebRTC][capture] Preview sender has no encodings");
        return;
    }
    // 1280 × 720 itself is not large; exceeding either side is enough.
    const bool large = width > 1280 || height > 720;
    for (RtpEncodingParameters& encoding : parameters.encodings) {
        encoding.scaleResolutionDownBy = 1.0;
        encoding.maxFramerate = fps;
        encoding.maxBitrate = large ? 6'000'000 : 3'000'000;
        encoding.minBitrate.reset();
        encoding.numTemporalLayers.reset();
        encoding.ssrc.reset();
        encoding.scalabilityMode.reset();
        encoding.priority = RtcPriority::high;
        encoding.networkPriority = RtcPriority::high;
    }
    parameters.degradationPreference =
        large ? RtcDegradationPreference::maintainResolution : RtcDegradationPreference::maintainFramerate;
    if (!connection.setParameters(parameters))
        qCWarning(logWebcamSession).noquote()
            << QStringLiteral("[WebRTC][capture] Failed to apply preview sender parameters");
}

std::optional<EncoderProgress> encoderProgress(const QList<RtcStatsEntry>& report) {
    const RtcStatsEntry* rtp = findVideoRtp(report, true);
    if (!rtp)
        return std::nullopt;
    // A counter missing from the entry reads as 0, while a missing entry gives no progress at all.
    return EncoderProgress{statInteger(rtp->values.value(QStringLiteral("framesEncoded"))),
                           statInteger(rtp->values.value(QStringLiteral("packetsSent")))};
}

QCoro::Task<bool> waitForEncoderProgress(PeerConnection& connection, qint64 baseline) {
    // The connection may be destroyed while the coroutine is suspended, so the reference is not
    // used after a wait; the guarded pointer is tested first.
    QPointer<PeerConnection> alive(&connection);
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        if (!alive)
            co_return false;
        const QList<RtcStatsEntry> report = co_await alive->getStats();
        const std::optional<EncoderProgress> progress = encoderProgress(report);
        // With a baseline of 10 this holds from 13 frames on. A report without a video entry just
        // leads to the next poll.
        if (progress && progress->framesEncoded >= baseline + 3)
            co_return true;
    }
    co_return false;
}
