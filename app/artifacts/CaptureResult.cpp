/*
 * Turns the engine's CBOR reply into a CaptureResult, checking each value as it is read. Every
 * failed check ends in the same FormatError, so the message does not tell which key was wrong. A
 * poster is read by the same parser, one level down.
 */
#include "artifacts/CaptureResult.h"

#include "core/wire/FormatError.h"

namespace {
[[noreturn]] void invalid() {
    throw FormatError("Invalid native capture metadata");
}

// A missing key yields an undefined value, which is not an integer, so absent, mistyped, zero and
// negative values all fail alike.
qint64 positive(const QCborMap& map, const QString& key) {
    const QCborValue value = map.value(key);
    if (!value.isInteger() || value.toInteger() <= 0)
        invalid();
    return value.toInteger();
}

// A SHA-256 digest is 32 bytes, hence 64 digits; uppercase A to F is refused.
bool isLowerHex64(const QString& text) {
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// Counters the engine may add for profiling: integers when present, not kept.
const char* const kOptionalCounters[] = {
    "fps",           "bitrate",        "frames",     "framesReceived",  "framesEnqueued", "framesDropped",
    "maxQueueDepth", "scaleAverageUs", "scaleMaxUs", "submitAverageUs", "submitMaxUs",    "finalizeMs"};
} // namespace

CaptureResult CaptureResult::parse(const QCborMap& map) {
    CaptureResult result;
    const QCborValue path = map.value(QStringLiteral("path"));
    if (!path.isString())
        invalid();
    result.path = path.toString();
    result.width = positive(map, QStringLiteral("width"));
    result.height = positive(map, QStringLiteral("height"));
    result.sizeBytes = positive(map, QStringLiteral("sizeBytes"));
    const QCborValue sha = map.value(QStringLiteral("sha256"));
    if (!sha.isString() || !isLowerHex64(sha.toString()))
        invalid();
    result.sha256 = sha.toString();
    // An absent key leaves the duration empty, but one present with null or text fails.
    const QCborValue duration = map.value(QStringLiteral("durationMs"));
    if (duration.isInteger())
        result.durationMs = duration.toInteger();
    else if (map.contains(QStringLiteral("durationMs")))
        invalid();
    for (const char* key : kOptionalCounters) {
        const QString name = QLatin1String(key);
        if (map.contains(name) && !map.value(name).isInteger())
            invalid();
    }
    // A poster map must carry every required key itself, and a bad one fails the whole capture.
    // Without a map here, poster stays null.
    const QCborValue poster = map.value(QStringLiteral("poster"));
    if (poster.isMap())
        result.poster = std::make_shared<const CaptureResult>(parse(poster.toMap()));
    return result;
}
