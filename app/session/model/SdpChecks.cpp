/*
 * Checks SDP text at two depths. checkSdp takes the raw JSON value, looks for required and
 * forbidden substrings and returns the text unchanged. checkSdpCodec works on such a text:
 * readVideoSections collects the payloads and their attributes, accepted judges them against the
 * wanted codec, and describeCodecs renders them for the log. Neither check calls the other, so a
 * caller that needs both must make both calls.
 */
#include "session/model/SdpChecks.h"

#include "core/ControlCharacters.h"
#include "core/log/CaptureProfiling.h"
#include "core/wire/ApiError.h"
#include "core/wire/FormatError.h"
#include "session/Loggers.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {
constexpr qsizetype maxSdpBytes = 262'144;
// A hostile offer may list thousands of payloads; the log keeps what any real offer needs.
constexpr qsizetype maxLoggedCodecsLength = 8192;

// These formats carry repair or redundancy data beside a codec, so accepted skips them without
// counting them as video.
bool isRepairFormat(const QString& name) {
    return name == u"rtx" || name == u"red" || name == u"ulpfec" || name == u"flexfec-03";
}

// The payloads the video sections list, with the names and parameters their attribute lines give.
struct VideoSections {
    int count = 0;
    bool active = false; // of the last video section
    QStringList payloads;
    QHash<QString, QString> names;      // payload -> codec name in lower case
    QHash<QString, QString> parameters; // payload -> fmtp parameters
};

VideoSections readVideoSections(const QString& sdp) {
    // Group 1 is the payload and group 2 the codec name: "a=rtpmap:96 H264/90000" stores "h264"
    // under "96".
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) ([^/\\s]+)/\\d+"));
    static const QRegularExpression fmtp(QStringLiteral("^a=fmtp:(\\d+) (.+)$"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    VideoSections sections;
    bool inVideo = false;
    for (const QStringView rawLine : QStringView(sdp).split(u'\n')) {
        // Trimming also removes the carriage return left when lines end in CR LF.
        const QStringView line = rawLine.trimmed();
        if (line.startsWith(u"m=")) {
            const QStringList fields = line.toString().split(spaces, Qt::SkipEmptyParts);
            inVideo = fields.first() == u"m=video";
            if (inVideo) {
                ++sections.count;
                // The fields are media, port, protocol and then payloads, so "m=video 9
                // UDP/TLS/RTP/SAVPF 96 97" is active with payloads 96 and 97. Port 0 marks a
                // section as turned off, and fewer than four fields means no payload is listed.
                sections.active = fields.size() >= 4 && fields[1] != u"0";
                sections.payloads.append(fields.mid(3));
            }
            continue;
        }
        // Attributes outside a video section are skipped, so the same payload number in another
        // section cannot overwrite a name.
        if (!inVideo)
            continue;
        if (const QRegularExpressionMatch match = rtpmap.match(line); match.hasMatch())
            sections.names.insert(match.captured(1), match.captured(2).toLower());
        else if (const QRegularExpressionMatch match = fmtp.match(line); match.hasMatch())
            sections.parameters.insert(match.captured(1), match.captured(2));
    }
    return sections;
}

bool accepted(const VideoSections& sections, WebcamPreviewCodec codec) {
    if (sections.count != 1 || !sections.active)
        return false;
    const QString wanted = enumName(codec);
    bool anyCandidate = false;
    // With h264 wanted, 96 as h264 plus 97 as rtx passes. Adding 98 as vp8 fails, as does a
    // payload without an rtpmap line. A list of repair formats alone fails because anyCandidate
    // stays false.
    for (const QString& payload : sections.payloads) {
        const auto name = sections.names.constFind(payload);
        if (name == sections.names.constEnd())
            return false;
        if (isRepairFormat(*name))
            continue;
        if (*name != wanted)
            return false;
        anyCandidate = true;
    }
    return anyCandidate;
}

QString describeCodecs(const VideoSections& sections) {
    QStringList entries;
    for (const QString& payload : sections.payloads) {
        QString entry = payload + u':' + sections.names.value(payload, QStringLiteral("unknown"));
        if (const auto parameters = sections.parameters.constFind(payload);
            parameters != sections.parameters.constEnd())
            entry += u'[' + *parameters + u']';
        entries.append(entry);
    }
    // Names and parameters come from the SDP itself, so the joined text is filtered and bounded
    // before it reaches a log line.
    return withoutControlCharacters(entries.join(u", "), maxLoggedCodecsLength);
}
} // namespace

QString checkSdp(const QJsonValue& sdp, bool asOffer) {
    if (!sdp.isString())
        throw FormatError("Invalid SDP");
    const QString text = sdp.toString();
    // The leading line break and trailing blank in the media searches make them match whole "m="
    // lines at a line start, not text inside another line. UTF-16 validity is tested before the
    // conversion, which would replace a lone surrogate.
    if (!QStringView(text).isValidUtf16() || text.toUtf8().size() > maxSdpBytes || !text.startsWith(u"v=0") ||
        !text.contains(u"\nm=video ") || text.contains(u"\nm=audio ") || !text.contains(u"a=fingerprint:") ||
        !text.contains(u"a=ice-ufrag:"))
        throw FormatError("Invalid SDP");
    const QLatin1String setup = asOffer ? QLatin1String("a=setup:actpass") : QLatin1String("a=setup:");
    if (!text.contains(setup))
        throw FormatError("Invalid SDP setup");
    return text;
}

void checkSdpCodec(const QString& sdp, WebcamPreviewCodec codec, const QString& label) {
    const VideoSections sections = readVideoSections(sdp);
    const bool ok = accepted(sections, codec);
    // In the usual case of a pass without profiling, the log line is never built.
    if (ok && !captureProfilingEnabled())
        return;
    const QString line = QStringLiteral("[Codec] ") + label + QStringLiteral(" requested=") +
                         previewCodecShownName(codec) + QStringLiteral(" codecs=") +
                         describeCodecs(sections) + QStringLiteral(" accepted=") +
                         (ok ? QLatin1String("true") : QLatin1String("false"));
    if (ok) {
        qCInfo(logWebcamCodec).noquote() << line;
        return;
    }
    // The warning is written before the throw, so the log shows which codecs led to the refusal.
    qCWarning(logWebcamCodec).noquote() << line;
    throw ApiError(422, QStringLiteral("preview-codec-mismatch"));
}
