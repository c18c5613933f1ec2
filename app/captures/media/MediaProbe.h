#pragma once

#include "artifacts/RecordEnums.h"
#include "captures/media/MediaFacts.h"
#include "channel/MethodChannel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

// The host program did not answer a media probe in time. Unlike a rejected file this is worth a
// retry: the file was never judged.
class MediaProbeTimeout : public std::runtime_error {
public:
    MediaProbeTimeout()
        : std::runtime_error("The media probe timed out") {}
};

// How long the host program's decoders may take over one file.
inline constexpr int mediaProbeLimitMs = 15000;

// The host program's decoders on a file: "jpeg" for a photo or a poster, "mp4" for a video's media.
// Accepts only a positive size, no sound, and the codec and duration that the kind asks for; anything
// else is a FormatError. An error answer of the host program ("invalid-media", "channel-closed") comes
// through as its PlatformException; no answer within `limitMs` fails with MediaProbeTimeout.
QCoro::Task<MediaFacts> probeMediaWithRunner(MethodChannel& runner, QString path, RecordKind kind,
                                             bool isPoster, int limitMs = mediaProbeLimitMs);

// Asks the host program to load its video decoders now, while a video's body still arrives: the
// probe that follows then does not wait for them. Nothing depends on it; a failure is only logged.
QCoro::Task<void> prepareMediaProbe(MethodChannel& runner);

// The structure and the decoders must agree: the same size, and, when the structure gives a duration,
// a probed one within 250 ms of it. Otherwise a FormatError. Also checks a file's facts against the
// facts declared for it (declared first).
void checkMediaAgreement(const MediaFacts& structural, const MediaFacts& probed);

// The bytes free for this user on the volume of `path`, as the host program reports them; nothing
// when it answers none or a negative number. An error answer ("storage-unavailable") comes through
// as its PlatformException.
QCoro::Task<std::optional<qint64>> readDiskFreeBytes(MethodChannel& runner, QString path);
