/*
 * Asks the host program about media files and disk space over the method channel and checks the
 * shape of each answer before using it. A probe sends the path and the expected format, and turns
 * the reply map into facts only when size, sound, codec and duration all fit. Those facts can then
 * be compared with the ones read from the file's own structure. Warming up the decoders is
 * optional, and the disk space query stands apart from both.
 */
#include "captures/media/MediaProbe.h"

#include "captures/Loggers.h"
#include "core/async/CallRace.h"
#include "core/wire/FormatError.h"

#include <QCborMap>

namespace {

// How far two durations of the same file may differ.
constexpr qint64 durationToleranceMs = 250;

bool durationsAgree(qint64 aMs, qint64 bMs) {
    qint64 difference = 0;
    // The subtraction is checked because a declared duration may be any 64-bit number. 10000 and
    // 10250 agree, in either order; 10000 and 10251 do not.
    return !__builtin_sub_overflow(aMs, bMs, &difference) && difference <= durationToleranceMs &&
           difference >= -durationToleranceMs;
}

// A floating-point number is refused even when it is whole, such as 640.0.
bool positiveInteger(const QCborValue& value, qint64 minimum) {
    return value.isInteger() && value.toInteger() >= minimum;
}

} // namespace

QCoro::Task<MediaFacts> probeMediaWithRunner(MethodChannel& runner, QString path, RecordKind kind,
                                             bool isPoster, int limitMs) {
    // A video's poster is a JPEG too, so the kind alone does not decide the format.
    const bool jpeg = kind == RecordKind::photo || isPoster;
    const QCborMap arguments{{QStringLiteral("path"), path},
                             {QStringLiteral("kind"), jpeg ? QStringLiteral("jpeg") : QStringLiteral("mp4")}};
    const QString method = QStringLiteral("probeRecordMedia");
    QCoro::Task<QCborValue> call = awaitWithin(runner.invokeMethod(method, arguments), limitMs,
                                               [] { return std::make_exception_ptr(MediaProbeTimeout()); });
    const QCborValue answer = co_await std::move(call);

    // Anything but a map becomes an empty one, whose missing values fail the checks below.
    const QCborMap map = answer.isMap() ? answer.toMap() : QCborMap();
    const QCborValue width = map.value(QStringLiteral("width"));
    const QCborValue height = map.value(QStringLiteral("height"));
    const QCborValue durationMs = map.value(QStringLiteral("durationMs"));
    const QCborValue codec = map.value(QStringLiteral("codec"));
    // The host must state that there is no sound: a missing or null hasAudio is rejected just as
    // true is.
    if (!positiveInteger(width, 1) || !positiveInteger(height, 1) ||
        !map.value(QStringLiteral("hasAudio")).isFalse())
        throw FormatError("Media probe answer rejected");
    if (jpeg) {
        if (!(durationMs.isUndefined() || durationMs.isNull()) || codec != QCborValue(QStringLiteral("jpeg")))
            throw FormatError("Media probe answer rejected");
        co_return MediaFacts{width.toInteger(), height.toInteger(), std::nullopt};
    }
    if (!positiveInteger(durationMs, 1) || codec != QCborValue(QStringLiteral("h264")))
        throw FormatError("Media probe answer rejected");
    co_return MediaFacts{width.toInteger(), height.toInteger(), durationMs.toInteger()};
}

QCoro::Task<void> prepareMediaProbe(MethodChannel& runner) {
    const QString method = QStringLiteral("prepareMediaProbe");
    try {
        QCoro::Task<QCborValue> call = runner.invokeMethod(method);
        // Awaited inside the try, so that a failure arriving with the answer is caught as well.
        co_await std::move(call);
    } catch (const std::exception& error) {
        qCDebug(logArtifactReceive).noquote()
            << QStringLiteral("The host program did not prepare its media probe: ") +
                   QString::fromUtf8(error.what());
    }
}

void checkMediaAgreement(const MediaFacts& structural, const MediaFacts& probed) {
    if (structural.width != probed.width || structural.height != probed.height)
        throw FormatError("Media size disagrees with the probe");
    // The check is one-sided: a duration found only by the probe is ignored, so the order of the
    // arguments matters.
    if (!structural.durationMs)
        return;
    if (!probed.durationMs || !durationsAgree(*structural.durationMs, *probed.durationMs))
        throw FormatError("Media duration disagrees with the probe");
}

QCoro::Task<std::optional<qint64>> readDiskFreeBytes(MethodChannel& runner, QString path) {
    // Built before the wait: GCC cannot take string literals into a co_await expression.
    const QString method = QStringLiteral("getDiskFreeBytes");
    const QCborMap arguments{{QStringLiteral("path"), path}};
    QCoro::Task<QCborValue> call = runner.invokeMethod(method, arguments);
    const QCborValue answer = co_await std::move(call);
    // Zero is a valid answer and means a full disk; an unusable answer gives nothing, so callers
    // can tell the two apart.
    if (!answer.isInteger() || answer.toInteger() < 0)
        co_return std::nullopt;
    co_return answer.toInteger();
}
