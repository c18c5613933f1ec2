/*
 * Condenses a statistics report into one line of text for logging and a short ordered list of
 * fields for the trace. summarizeRtpStats finds the video stream, follows its ids to the codec and
 * the report's transport to the candidate pair, and lets the append helpers add rates, per-frame
 * values and the route. Rates need two reports: the caller owns previousStats and must pass the
 * same map each time. The map is read first and overwritten last, with "tx." and "rx." keeping the
 * directions apart.
 */
#include "session/webrtc/RtpStatsSummary.h"

#include "core/VariantNumber.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace {
// The order here is the order in the text line. Totals such as totalEncodeTime and qpSum are left
// out because they appear as per-frame values instead.
const QStringList outboundCounters{QStringLiteral("packetsSent"),
                                   QStringLiteral("bytesSent"),
                                   QStringLiteral("framesCaptured"),
                                   QStringLiteral("framesSent"),
                                   QStringLiteral("framesEncoded"),
                                   QStringLiteral("keyFramesEncoded"),
                                   QStringLiteral("framesPerSecond"),
                                   QStringLiteral("frameWidth"),
                                   QStringLiteral("frameHeight"),
                                   QStringLiteral("qualityLimitationReason"),
                                   QStringLiteral("targetBitrate"),
                                   QStringLiteral("retransmittedPacketsSent"),
                                   QStringLiteral("retransmittedBytesSent"),
                                   QStringLiteral("encoderImplementation"),
                                   QStringLiteral("powerEfficientEncoder"),
                                   QStringLiteral("nackCount"),
                                   QStringLiteral("pliCount"),
                                   QStringLiteral("firCount")};
// The receiving side's counterpart; totalDecodeTime and the jitter buffer's totals likewise show
// up only per frame.
const QStringList inboundCounters{QStringLiteral("packetsReceived"),
                                  QStringLiteral("bytesReceived"),
                                  QStringLiteral("packetsLost"),
                                  QStringLiteral("framesReceived"),
                                  QStringLiteral("framesDecoded"),
                                  QStringLiteral("keyFramesDecoded"),
                                  QStringLiteral("framesDropped"),
                                  QStringLiteral("framesRendered"),
                                  QStringLiteral("framesPerSecond"),
                                  QStringLiteral("frameWidth"),
                                  QStringLiteral("frameHeight"),
                                  QStringLiteral("jitter"),
                                  QStringLiteral("freezeCount"),
                                  QStringLiteral("totalFreezesDuration"),
                                  QStringLiteral("packetsDiscarded"),
                                  QStringLiteral("decoderImplementation"),
                                  QStringLiteral("powerEfficientDecoder"),
                                  QStringLiteral("nackCount"),
                                  QStringLiteral("pliCount"),
                                  QStringLiteral("firCount")};
// The counters remembered between two summaries, for rates and per-frame values.
const QStringList rememberedCounters{
    QStringLiteral("bytesSent"),         QStringLiteral("bytesReceived"),
    QStringLiteral("framesEncoded"),     QStringLiteral("framesDecoded"),
    QStringLiteral("totalEncodeTime"),   QStringLiteral("qpSum"),
    QStringLiteral("jitterBufferDelay"), QStringLiteral("jitterBufferEmittedCount"),
    QStringLiteral("totalDecodeTime")};

// Something that is not a number becomes an invalid variant, so a field built from it keeps its
// place in the list without a value.
QVariant numberOrNone(const QVariant& value) {
    const std::optional<double> number = statNumber(value);
    return number ? QVariant(*number) : QVariant();
}

// A value's text, or `fallback` when it is missing or empty.
QString textOr(const RtcStatsEntry* entry, const QString& key, const QString& fallback) {
    // A null entry is allowed, so callers can pass the result of a failed lookup straight on.
    const QString text = entry ? entry->values.value(key).toString() : QString();
    return text.isEmpty() ? fallback : text;
}

const RtcStatsEntry* entryWithId(const QList<RtcStatsEntry>& report, const QString& type, const QString& id) {
    // An absent reference such as codecId arrives here as an empty string and must match nothing.
    // The pointer returned leads into the report and is valid only while that list lives
    // unchanged.
    if (id.isEmpty())
        return nullptr;
    for (const RtcStatsEntry& entry : report) {
        if (entry.type == type && entry.id == id)
            return &entry;
    }
    return nullptr;
}

bool isTrue(const QVariant& value) {
    // Only a real boolean counts; the text "true" or the number 1 would convert to true but is
    // refused.
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

// The candidate pair that the transport names, or else the first one marked selected or nominated.
const RtcStatsEntry* selectedCandidatePair(const QList<RtcStatsEntry>& report) {
    // The first transport entry decides, even when it names no pair; the search by flags takes
    // over in that case.
    QString selectedId;
    for (const RtcStatsEntry& entry : report) {
        if (entry.type == QStringLiteral("transport")) {
            selectedId = entry.values.value(QStringLiteral("selectedCandidatePairId")).toString();
            break;
        }
    }
    // A named pair that the report lacks gives null, with no fallback to the flagged pairs.
    if (!selectedId.isEmpty())
        return entryWithId(report, QStringLiteral("candidate-pair"), selectedId);
    for (const RtcStatsEntry& entry : report) {
        if (entry.type == QStringLiteral("candidate-pair") &&
            (isTrue(entry.values.value(QStringLiteral("selected"))) ||
             isTrue(entry.values.value(QStringLiteral("nominated")))))
            return &entry;
    }
    return nullptr;
}

// Fixed notation with a point whatever the locale, so 2.5 reads "2.50".
QString twoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

// The counters of one direction ("tx." or "rx.") kept from the previous summary.
struct Remembered {
    // A reference to the caller's map, not a snapshot: once new values are inserted, lookups
    // return those. Calculations against the previous summary must therefore be finished first.
    const QMap<QString, double>& stats;
    QString tag;

    // Nothing, rather than 0, for an unknown counter: appendRates then skips the rate, while
    // appendPerFrame chooses to count from 0.
    std::optional<double> operator()(const QString& key) const {
        const auto found = stats.constFind(tag + key);
        return found == stats.constEnd() ? std::nullopt : std::optional<double>(*found);
    }
};

// The bit rate and the frame rate since the previous summary, `interval` seconds ago.
void appendRates(QStringList& parts, const QVariantMap& values, const Remembered& before, double interval,
                 bool outbound) {
    // The interval must be positive, which the caller checks. A counter that went backwards, as
    // after a restart, yields no rate; an unchanged one yields 0.00.
    const auto rate = [&](const QString& name, const QString& counter, double scale) {
        const auto now = statNumber(values.value(counter));
        const auto previous = before(counter);
        if (now && previous && *now >= *previous)
            parts.append(name + u'=' + twoDecimals((*now - *previous) / interval * scale));
    };
    // The factor turns bytes into megabits (8 / 1,000,000): 750,000 more bytes in 2 s are 375,000
    // a second, shown as 3.00.
    rate(QStringLiteral("actualMbps"),
         outbound ? QStringLiteral("bytesSent") : QStringLiteral("bytesReceived"), 0.000008);
    // Encoded or decoded frames per second over the interval: 60 more frames in 2 s give 30.00.
    // This is separate from the reported framesPerSecond, which is printed unchanged.
    rate(QStringLiteral("intervalFps"),
         outbound ? QStringLiteral("framesEncoded") : QStringLiteral("framesDecoded"), 1);
}

// The time and quantiser per frame since the previous summary (outbound), or the decode time and the
// jitter buffer's delay per frame (inbound).
void appendPerFrame(QStringList& parts, const QVariantMap& values, const Remembered& before, bool outbound) {
    // Divides the growth of a total by the growth of its count. With totalEncodeTime going from
    // 1.2 to 1.5 s over 60 more frames, 0.3 / 60 × 1000 gives 5.00 ms.
    const auto perFrame = [&](const QString& name, const QString& total, const QString& count, double scale) {
        const auto totalNow = statNumber(values.value(total));
        const auto countNow = statNumber(values.value(count));
        if (!totalNow || !countNow)
            return;
        // With no earlier value the difference is the whole total, so the first summary shows the
        // average since counting began.
        const double totalDelta = *totalNow - before(total).value_or(0);
        const double countDelta = *countNow - before(count).value_or(0);
        // No new frames means no value, which also rules out a division by zero.
        if (totalDelta >= 0 && countDelta > 0)
            parts.append(name + u'=' + twoDecimals(totalDelta / countDelta * scale));
    };
    if (outbound) {
        perFrame(QStringLiteral("encodeMsPerFrame"), QStringLiteral("totalEncodeTime"),
                 QStringLiteral("framesEncoded"), 1000);
        // The quantiser has no time unit, so it keeps the scale 1, where the times are turned from
        // seconds into milliseconds.
        perFrame(QStringLiteral("qpPerFrame"), QStringLiteral("qpSum"), QStringLiteral("framesEncoded"), 1);
    } else {
        perFrame(QStringLiteral("decodeMsPerFrame"), QStringLiteral("totalDecodeTime"),
                 QStringLiteral("framesDecoded"), 1000);
        perFrame(QStringLiteral("jitterBufferMs"), QStringLiteral("jitterBufferDelay"),
                 QStringLiteral("jitterBufferEmittedCount"), 1000);
    }
}

// The selected candidate pair's state, round trip and available rates, and the local route's
// protocol, candidate type and network type.
void appendRoute(QStringList& parts, const QList<RtcStatsEntry>& report, const RtcStatsEntry& pair) {
    parts.append(QStringLiteral("pairState=") +
                 textOr(&pair, QStringLiteral("state"), QStringLiteral("unknown")));
    for (const QString& key :
         {QStringLiteral("currentRoundTripTime"), QStringLiteral("availableOutgoingBitrate"),
          QStringLiteral("availableIncomingBitrate")}) {
        // Printed as reported, so the round trip is in seconds here, while summaryFields gives the
        // trace milliseconds.
        if (pair.values.contains(key))
            parts.append(key + u'=' + pair.values.value(key).toString());
    }
    // The pair holds only the id of its local candidate. If that entry is not found, the route
    // still appears, as "unknown/unknown/unknown".
    const RtcStatsEntry* local =
        entryWithId(report, QStringLiteral("local-candidate"),
                    pair.values.value(QStringLiteral("localCandidateId")).toString());
    const QString unknown = QStringLiteral("unknown");
    parts.append(QStringLiteral("route=") + textOr(local, QStringLiteral("protocol"), unknown) + u'/' +
                 textOr(local, QStringLiteral("candidateType"), unknown) + u'/' +
                 textOr(local, QStringLiteral("networkType"), unknown));
}

// The fields handed to the trace, in their order.
QList<QPair<QString, QVariant>> summaryFields(const QVariantMap& values, const QString& codecName,
                                              const RtcStatsEntry* pair) {
    QList<QPair<QString, QVariant>> fields;
    fields.append({QStringLiteral("hasVideo"), true});
    const auto width = statNumber(values.value(QStringLiteral("frameWidth")));
    const auto height = statNumber(values.value(QStringLiteral("frameHeight")));
    // The size is given only when both sides are known and positive, so a stream without a first
    // frame does not show as 0x0.
    if (width && height && *width > 0 && *height > 0)
        fields.append(
            {QStringLiteral("size"), QStringLiteral("%1x%2").arg(qint64(*width)).arg(qint64(*height))});
    // Frame rate, freezes and losses are appended even without a value; size, codec and round trip
    // are left out when unknown.
    fields.append({QStringLiteral("fps"), numberOrNone(values.value(QStringLiteral("framesPerSecond")))});
    // "video/VP8" is shortened to "VP8", on a copy because the name is constant here.
    if (codecName != QStringLiteral("unknown"))
        fields.append({QStringLiteral("codec"), QString(codecName).remove(QStringLiteral("video/"))});
    // The round trip comes in seconds: 0.045 becomes 45. Without a selected pair there is nothing
    // to read.
    if (const auto rtt =
            pair ? statNumber(pair->values.value(QStringLiteral("currentRoundTripTime"))) : std::nullopt)
        fields.append({QStringLiteral("rttMs"), *rtt * 1000});
    fields.append({QStringLiteral("freezes"), numberOrNone(values.value(QStringLiteral("freezeCount")))});
    fields.append({QStringLiteral("lost"), numberOrNone(values.value(QStringLiteral("packetsLost")))});
    return fields;
}
} // namespace

const RtcStatsEntry* findVideoRtp(const QList<RtcStatsEntry>& report, bool outbound) {
    const QString type = outbound ? QStringLiteral("outbound-rtp") : QStringLiteral("inbound-rtp");
    // Frame counters identify a video stream when the entry states no kind, since audio has no
    // frames to encode or decode.
    const QStringList frameCounters =
        outbound ? QStringList{QStringLiteral("framesEncoded"), QStringLiteral("framesSent")}
                 : QStringList{QStringLiteral("framesDecoded"), QStringLiteral("framesReceived")};
    for (const RtcStatsEntry& entry : report) {
        if (entry.type != type)
            continue;
        // mediaType is consulted only when the kind key is absent; a kind that is present but
        // empty is still the one used.
        const QString kind = entry.values.contains(QStringLiteral("kind"))
                                 ? entry.values.value(QStringLiteral("kind")).toString()
                                 : entry.values.value(QStringLiteral("mediaType")).toString();
        if (kind.toLower() == QStringLiteral("video") || entry.values.contains(frameCounters[0]) ||
            entry.values.contains(frameCounters[1]))
            return &entry;
    }
    return nullptr;
}

std::optional<double> statNumber(const QVariant& value) {
    // What variantNumber does not take is tried as text below, so "12.5" counts as a number and
    // "abc" gives nothing.
    if (const std::optional<double> number = variantNumber(value))
        return number;
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

qint64 statInteger(const QVariant& value) {
    if (const std::optional<double> held = variantNumber(value)) {
        // The fraction is cut towards zero: 3.9 gives 3 and -3.9 gives -3. NaN has no integer
        // value and must be caught before the conversion.
        const double number = std::trunc(*held);
        if (std::isnan(number))
            return 0;
        return qint64(std::clamp(number, double(std::numeric_limits<qint64>::min()),
                                 double(std::numeric_limits<qint64>::max())));
    }
    if (value.metaType().id() != QMetaType::QString)
        return 0;
    bool ok = false;
    // The whole text must be a base-ten integer, so "12.5" gives 0 here although statNumber
    // accepts it.
    const qint64 count = value.toString().toLongLong(&ok, 10);
    return ok ? count : 0;
}

QString rtcStateName(const std::optional<QString>& state) {
    if (!state)
        return QStringLiteral("unknown");
    // Keeps what follows the first dot: "a.b" gives "b", "a.b.c" gives "b.c", and a name without a
    // dot is returned whole.
    const qsizetype dot = state->indexOf(QLatin1Char('.'));
    return dot < 0 ? *state : state->mid(dot + 1);
}

RtpStatsSummary summarizeRtpStats(const QList<RtcStatsEntry>& report, bool outbound,
                                  QMap<QString, double>& previousStats) {
    const RtcStatsEntry* rtp = findVideoRtp(report, outbound);
    // Returns before previousStats is touched, so the next summary with a stream measures from the
    // last one that had it.
    if (!rtp)
        return {{}, QStringLiteral("rtp=missing")};
    const Remembered before{previousStats, outbound ? QStringLiteral("tx.") : QStringLiteral("rx.")};
    const QVariantMap& values = rtp->values;
    const RtcStatsEntry* codec =
        entryWithId(report, QStringLiteral("codec"), values.value(QStringLiteral("codecId")).toString());
    // The first non-empty name wins: mimeType, then codec, then name. A codec entry that was not
    // found falls through all three to "unknown".
    const QString codecName =
        textOr(codec, QStringLiteral("mimeType"),
               textOr(codec, QStringLiteral("codec"),
                      textOr(codec, QStringLiteral("name"), QStringLiteral("unknown"))));
    const QString fmtp = textOr(codec, QStringLiteral("sdpFmtpLine"), {});

    QStringList parts{QStringLiteral("codec=") + codecName};
    if (!fmtp.isEmpty()) {
        static const QRegularExpression blanks(QStringLiteral("\\s"));
        parts.append(QStringLiteral("fmtp=") + QString(fmtp).remove(blanks));
    }
    // A counter is printed when its key is present, even with the value 0; absent ones leave no
    // trace in the line.
    for (const QString& key : outbound ? outboundCounters : inboundCounters) {
        if (values.contains(key))
            parts.append(key + u'=' + values.value(key).toString());
    }
    // The first summary has no earlier timestamp and a repeated report has the same one; both go
    // without rates, which keeps the divisor positive. The difference is in microseconds:
    // 2,000,000 become 2 s.
    if (const auto since = before(QStringLiteral("timestampUs")); since && rtp->timestampUs > *since)
        appendRates(parts, values, before, (rtp->timestampUs - *since) / 1'000'000, outbound);
    appendPerFrame(parts, values, before, outbound);
    const RtcStatsEntry* pair = selectedCandidatePair(report);
    if (pair)
        appendRoute(parts, report, *pair);

    // Must stay behind appendRates and appendPerFrame: they read the same map through `before`,
    // and storing first would make each difference 0.
    previousStats.insert(before.tag + QStringLiteral("timestampUs"), rtp->timestampUs);
    for (const QString& counter : rememberedCounters) {
        // A counter missing from this stream or not numeric is not stored, so an earlier value
        // under its key remains.
        if (const auto number = statNumber(values.value(counter)))
            previousStats.insert(before.tag + counter, *number);
    }
    return {summaryFields(values, codecName, pair), parts.join(QStringLiteral(", "))};
}

QString connectionDetails(WebcamPreviewCodec requestedCodec, const PeerConnection& connection) {
    // The codec named is the one asked for, not the one negotiated; summarizeRtpStats reports the
    // codec that the statistics show. Unknown states read "unknown", so both state fields always
    // have text unless a state is itself empty.
    return QStringLiteral("requestedCodec=") +
           (requestedCodec == WebcamPreviewCodec::h264 ? QStringLiteral("H.264") : QStringLiteral("VP8")) +
           QStringLiteral(", connection=") + rtcStateName(connection.connectionState()) +
           QStringLiteral(", ice=") + rtcStateName(connection.iceConnectionState());
}
