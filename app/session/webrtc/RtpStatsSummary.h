#pragma once

#include "session/webrtc/PeerConnection.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

// A compact profile of a connection's video stream for the capture traces: the fields handed to the
// trace (in their order, a null value for none) and a one-line text of the stream's parts.
struct RtpStatsSummary {
    QList<QPair<QString, QVariant>> fields;
    QString text;
};

// The profile of the first video "outbound-rtp" (outbound) or "inbound-rtp" entry: codec, fmtp,
// the direction's counters, the rates since the previous call, the time per frame, and the selected
// candidate pair with its route. `previousStats` carries the counters from one call to the next
// (keyed "tx." or "rx." and the counter's name); it starts empty, so the first profile has no rates.
RtpStatsSummary summarizeRtpStats(const QList<RtcStatsEntry>& report, bool outbound,
                                  QMap<QString, double>& previousStats);

// The first entry of the direction's RTP type that is a video entry: its "kind" (else its
// "mediaType") reads "video" in any case, or else it counts video frames ("framesEncoded" or
// "framesSent" outbound, "framesDecoded" or "framesReceived" inbound). Null when there is none.
const RtcStatsEntry* findVideoRtp(const QList<RtcStatsEntry>& report, bool outbound);

// A statistics value as a number: a number as it is, else its text parsed as one, else none.
std::optional<double> statNumber(const QVariant& value);
// A statistics value as a count, leniently: a number truncated, else its text parsed as a decimal
// integer, else 0.
qint64 statInteger(const QVariant& value);

// The start of a profile's details: "requestedCodec=H.264" (or VP8), then the connection's and its ICE
// transport's states.
QString connectionDetails(WebcamPreviewCodec requestedCodec, const PeerConnection& connection);

// A connection or ICE state as text: "unknown" for none, else its name after the first ".".
QString rtcStateName(const std::optional<QString>& state);
