#pragma once

#include "core/SettingsState.h"
#include "session/model/PreviewPreference.h"
#include "session/webrtc/PeerConnection.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// Which codecs carry the live preview, in which order, and how both sides log the choice.

// The parameters of an fmtp line ("a=b;c=d"): keys and values trimmed and lower-cased, pairs with an
// empty key or value and parts without "=" skipped, a later key replacing an earlier one.
QMap<QString, QString> fmtpParameters(const QString& line);

// The capabilities of the codec, in their order. VP8: every VP8 entry. H.264: the entries with
// packetization mode 1 and a profile-level-id whose level carries maxWidth × maxHeight at fps
// (level 4.0 above 3600 macroblocks or 108,000 macroblocks a second, else 3.1), ordered by profile
// (constrained baseline, baseline, main, high, others), then by level from the highest; ties keep
// their order.
QList<CodecCapability> selectPreviewCodecs(const QList<CodecCapability>& capabilities,
                                           WebcamPreviewCodec codec, int fps, int maxHeight, int maxWidth);

// With capture profiling on, INFO on "WebcamCodec": the side ("capture" or "controller"), the
// preference, what was available and what was selected.
void logCodecChoice(const QString& side, const PreviewPreference& preference,
                    const QList<CodecCapability>& available, const QList<CodecCapability>& selected);

// The host's sending transceiver gets the codecs selected from the sender capabilities for the
// preference. ApiError 422 "preview-codec-unavailable" when none fits, 422 "preview-codec-mismatch"
// when no transceiver belongs to the connection's sender.
void setSendCodecPreferences(PeerConnection& connection, const PreviewPreference& preference);

// The preview a controller asks for: 1920 × 1080 for high quality unless the settings limit the
// preview to 720p, else 1280 × 720; the codec and frame rate given, else the settings' own.
PreviewPreference preferredPreviewFor(bool highQuality, std::optional<WebcamPreviewCodec> codec,
                                      std::optional<WebcamFrameRate> frameRate,
                                      const SettingsState& settings);
