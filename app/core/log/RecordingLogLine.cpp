/*
 * Turns the events of a recording trace into readable log lines without keeping any state between
 * them. The subject is chosen once from role and device, then the event decides the verb and the
 * details that follow it. Events other than "started", "completed" and "failed" give no line.
 */
#include "core/log/RecordingLogLine.h"

#include "core/VariantNumber.h"
#include "core/log/TraceLogText.h"

std::optional<QString> formatRecordingLogLine(const QString& event, const TraceFields& fields) {
    const bool local = traceField(fields, u"role").toString() == QLatin1StringView("local");
    const QString device = sanitizeLogValue(traceField(fields, u"device"));
    // For example "Local recording saved", but "Recording for Desk finished" when the device is
    // named "Desk".
    const QString subject = local ? QStringLiteral("Local recording")
                                  : QStringLiteral("Recording for ") +
                                        (device.isEmpty() ? QStringLiteral("remote device") : device);
    const QString reason = logReasonText(traceText(traceField(fields, u"reason")));

    QString line;
    if (event == QLatin1StringView("started")) {
        const QString quality = traceField(fields, u"quality").toString();
        // An unknown or missing quality becomes an empty detail, so its raw value never reaches
        // the log.
        const QString qualityText = quality == QLatin1StringView("high") ? QStringLiteral("High quality")
                                    : quality == QLatin1StringView("standard")
                                        ? QStringLiteral("Standard quality")
                                        : QString();
        line = subject + QStringLiteral(" started") + joinLogDetails({qualityText});
    } else if (event == QLatin1StringView("completed")) {
        const QVariant duration = traceField(fields, u"durationMs");
        // A missing duration is passed on as an empty detail instead of being formatted. The
        // reason is included here too, since a completed recording can carry one.
        line = subject + (local ? QStringLiteral(" saved") : QStringLiteral(" finished")) +
               joinLogDetails({duration.isNull() ? QString() : formatLogDuration(variantNumber(duration)),
                               formatLogSize(variantNumber(traceField(fields, u"sizeBytes"))), reason});
    } else if (event == QLatin1StringView("failed")) {
        line = subject + QStringLiteral(" failed") + joinLogDetails({reason});
    } else {
        return std::nullopt;
    }
    return QStringLiteral("[Recording] ") + line;
}
