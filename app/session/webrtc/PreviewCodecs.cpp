/*
 * Chooses the codec capabilities for the live preview, puts them in order of preference and gives
 * them to the sending transceiver. setSendCodecPreferences takes the sender capabilities through
 * selectPreviewCodecs, logs the outcome, and then either applies the list or throws. The H.264
 * filter reads its parameters through fmtpParameters and relies on their lower case for its exact
 * comparisons. No choice is remembered between calls, so a changed preference takes effect when
 * the selection is run again.
 */
#include "session/webrtc/PreviewCodecs.h"

#include "core/log/CaptureProfiling.h"
#include "core/wire/ApiError.h"
#include "session/Loggers.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
// profile_idc 0x42 with the constraint flag 0x40 is constrained baseline.
int profileRank(int profile, int constraints) {
    // A lower rank sorts earlier in selectPreviewCodecs. For 42e01f the constraint byte is 0xE0,
    // whose 0x40 bit is set, so the rank is 0; 42001f has no such bit and gets 1.
    switch (profile) {
    case 0x42:
        return (constraints & 0x40) ? 0 : 1;
    case 0x4D:
        return 2;
    case 0x64:
        return 3;
    default:
        return 4;
    }
}

QString codecList(const QList<CodecCapability>& codecs) {
    QStringList entries;
    for (const CodecCapability& codec : codecs) {
        // The blanks are taken from a copy, so the capability itself stays unchanged and a logged
        // entry reads as one unit between the ", " separators.
        const QString fmtp = QString(codec.sdpFmtpLine).remove(QLatin1Char(' '));
        entries.append(fmtp.isEmpty() ? codec.mimeType : codec.mimeType + u'[' + fmtp + u']');
    }
    return entries.join(QStringLiteral(", "));
}
} // namespace

QMap<QString, QString> fmtpParameters(const QString& line) {
    QMap<QString, QString> parameters;
    for (const QString& part : line.split(QLatin1Char(';'))) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // Covers both a missing "=" (-1) and one in first place (0). Only the first "=" splits the
        // part, so "a=b=c" gives the value "b=c".
        if (equals <= 0)
            continue;
        const QString key = part.left(equals).trimmed().toLower();
        const QString value = part.mid(equals + 1).trimmed().toLower();
        if (!key.isEmpty() && !value.isEmpty())
            parameters.insert(key, value);
    }
    return parameters;
}

QList<CodecCapability> selectPreviewCodecs(const QList<CodecCapability>& capabilities,
                                           WebcamPreviewCodec codec, int fps, int maxHeight, int maxWidth) {
    const QString mimeType = QStringLiteral("video/") + nameOf(codec);
    QList<CodecCapability> matching;
    for (const CodecCapability& capability : capabilities) {
        // Only the capability's side is lowered here, so the match depends on nameOf returning a
        // lower-case name.
        if (capability.mimeType.toLower() == mimeType)
            matching.append(capability);
    }
    if (codec == WebcamPreviewCodec::vp8)
        return matching;

    // A macroblock covers 16 × 16 pixels and a partly filled one counts whole: 1920 × 1080 gives
    // 120 × 68 = 8160, since 1080 / 16 = 67.5 is rounded up.
    const double macroblocks = std::ceil(maxWidth / 16.0) * std::ceil(maxHeight / 16.0);
    // Levels are held times ten, as in the profile-level-id. 1280 × 720 is exactly 3600
    // macroblocks and at 30 fps exactly 108,000 a second, so 31 still suffices; at 60 fps it is
    // 216,000 and 40 is required.
    const int requiredLevel = macroblocks > 3600 || fps * macroblocks > 108000 ? 40 : 31;
    static const QRegularExpression sixHexDigits(QStringLiteral("^[0-9a-f]{6}$"));
    struct Ranked {
        CodecCapability capability;
        int rank;
        int level;
    };
    QList<Ranked> kept;
    for (const CodecCapability& capability : matching) {
        const QMap<QString, QString> parameters = fmtpParameters(capability.sdpFmtpLine);
        const QString profileLevelId = parameters.value(QStringLiteral("profile-level-id"));
        // An absent parameter reads as an empty string and fails its test, so an entry that names
        // no packetization mode is dropped as well. The six-digit check must come before the id is
        // cut into bytes below.
        if (parameters.value(QStringLiteral("packetization-mode")) != QStringLiteral("1") ||
            !sixHexDigits.match(profileLevelId).hasMatch())
            continue;
        // The last of the three bytes is the level: 42e01f ends in 0x1f = 31, 42e028 in 0x28 = 40.
        const int level = profileLevelId.mid(4, 2).toInt(nullptr, 16);
        if (level < requiredLevel)
            continue;
        kept.append({capability,
                     profileRank(profileLevelId.left(2).toInt(nullptr, 16),
                                 profileLevelId.mid(2, 2).toInt(nullptr, 16)),
                     level});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.level > b.level;
    });
    QList<CodecCapability> selected;
    for (const Ranked& entry : kept)
        selected.append(entry.capability);
    return selected;
}

void logCodecChoice(const QString& side, const PreviewPreference& preference,
                    const QList<CodecCapability>& available, const QList<CodecCapability>& selected) {
    if (!captureProfilingEnabled())
        return;
    // One pass, so that no text put in is read again for place markers.
    const QString line =
        QStringLiteral("[Codec] %1 requested=%2 size=%3x%4@%5 available=%6 selected=%7")
            .arg(side, previewCodecShownName(preference.codec), QString::number(preference.maxWidth),
                 QString::number(preference.maxHeight), QString::number(frameRateFps(preference)),
                 codecList(available), codecList(selected));
    qCInfo(logWebcamCodec).noquote() << line;
}

void setSendCodecPreferences(PeerConnection& connection, const PreviewPreference& preference) {
    const QList<CodecCapability> capabilities = PeerConnection::videoSenderCapabilities();
    const QList<CodecCapability> selected = selectPreviewCodecs(
        capabilities, preference.codec, frameRateFps(preference), preference.maxHeight, preference.maxWidth);
    // Logged before the empty check, so that a refused preference also leaves its available codecs
    // in the log.
    logCodecChoice(QStringLiteral("capture"), preference, capabilities, selected);
    if (selected.isEmpty())
        throw ApiError(422, QStringLiteral("preview-codec-unavailable"));
    const QString senderId = connection.senderId();
    const QList<RtcTransceiverInfo> transceivers = connection.transceivers();
    for (qsizetype index = 0; index < transceivers.size(); ++index) {
        // Without the test for an empty id, a transceiver whose senderId is empty too would count
        // as the match. The preferences are set by position in the list, hence the index loop.
        if (!senderId.isEmpty() && transceivers[index].senderId == senderId) {
            connection.setCodecPreferences(int(index), selected);
            return;
        }
    }
    throw ApiError(422, QStringLiteral("preview-codec-mismatch"));
}

PreviewPreference preferredPreviewFor(bool highQuality, std::optional<WebcamPreviewCodec> codec,
                                      std::optional<WebcamFrameRate> frameRate,
                                      const SettingsState& settings) {
    // The settings' limit wins over a request for high quality. The size also steers the codec
    // choice: 1920 × 1080 needs level 4.0 at any frame rate, 1280 × 720 only above 30 fps.
    const bool full = highQuality && !settings.limitPreviewTo720p;
    PreviewPreference preference;
    preference.maxWidth = full ? 1920 : 1280;
    preference.maxHeight = full ? 1080 : 720;
    preference.codec = codec.value_or(settings.previewCodec);
    preference.frameRate = frameRate.value_or(settings.frameRate);
    return preference;
}
