#pragma once

#include "session/webrtc/PeerConnection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

// The host's care for its preview sender: its limits, and whether its encoder makes progress.

// Gives every encoding of the sender the preview's limits: the frame rate, 3 Mbit/s up to 1280 × 720
// and 6 Mbit/s above, full size, high priority; above 1280 × 720 the resolution is kept when the
// encoder must give way, else the frame rate. Logs a WARNING on "WebcamSession" when the sender has no
// encodings or refuses the parameters.
void applyPreviewSenderParameters(PeerConnection& connection, int fps, int height, int width);

// What the encoder has done so far, from the first video "outbound-rtp" entry of a report.
struct EncoderProgress {
    qint64 framesEncoded = 0;
    qint64 packetsSent = 0;
};
std::optional<EncoderProgress> encoderProgress(const QList<RtcStatsEntry>& report);

// Reads the statistics every 100 ms for up to 3 s: true once the encoder has encoded three frames
// more than `baseline`, false when it has not by then or the connection is gone.
QCoro::Task<bool> waitForEncoderProgress(PeerConnection& connection, qint64 baseline);
