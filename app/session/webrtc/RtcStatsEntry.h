#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <gst/gst.h>

// One entry of a statistics report: id, type ("outbound-rtp", "inbound-rtp", "codec", "transport",
// "candidate-pair", "local-candidate", ...), a timestamp in microseconds and the values under their
// camel-case names.
struct RtcStatsEntry {
    QString id;
    QString type;
    double timestampUs = 0;
    QVariantMap values;
};

// The entries of webrtcbin's "get-stats" reply with WebRTC's names: each candidate typed as local or
// remote, the codecs' fmtp lines without their payload type. webrtcbin counts packets only; the
// connection adds the frames.
QList<RtcStatsEntry> rtcStatsEntriesOf(const GstStructure* reply);
