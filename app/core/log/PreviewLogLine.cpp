/*
 * Turns the events of a preview trace into readable log lines, worded by role: the local webcam, a
 * preview shared with a device, or one viewed from it. Lifecycle events each have a fixed wording,
 * while "profile" events become statistics lines and are dropped unless the preview is live. The
 * state passed in links the calls: it holds the live flag and the running counts from which the
 * statistics lines work out what is new.
 */
#include "core/log/PreviewLogLine.h"

#include "core/VariantNumber.h"
#include "core/log/TraceLogText.h"

#include <algorithm>
#include <cmath>

namespace {

// The count under `key` when the event carries one, else the count last reported.
qint64 countOr(const TraceFields& fields, QStringView key, qint64 last) {
    const std::optional<double> value = variantNumber(traceField(fields, key));
    // NaN would pass through the clamp below, and converting it to an integer is undefined.
    if (!value || std::isnan(*value))
        return last;
    // The bounds keep the conversion within the range of qint64: -5 becomes 0 and infinity becomes
    // 1e15. A fraction is cut off, so 2.9 counts as 2.
    return qint64(std::clamp(*value, 0.0, 1e15));
}

// Accepts a real boolean only; the text "true" or the number 1 does not count.
bool isTrue(const QVariant& value) {
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString wholeNumber(double value) {
    // Rounds before printing, so 29.97 frames per second reads as "30".
    return QString::number(std::round(value), 'f', 0);
}

// The statistics line of a live preview: size, frame rate, codec, round trip, and the freezes and
// lost packets since the last such line.
QString statisticsLine(PreviewLogState& state, const QString& who, const QString& sizeText,
                       const TraceFields& fields) {
    QStringList parts{sizeText};
    if (const std::optional<double> fps = variantNumber(traceField(fields, u"fps")))
        parts.append(wholeNumber(*fps) + QStringLiteral(" fps"));
    parts.append(sanitizeLogValue(traceField(fields, u"codec")));
    if (const std::optional<double> rtt = variantNumber(traceField(fields, u"rttMs")))
        parts.append(QStringLiteral("RTT ") + wholeNumber(*rtt) + QStringLiteral(" ms"));
    // The event carries running totals and the line shows the increase. With 3 reported last, a
    // total of 5 gives "2 new freezes"; a following total of 1 adds no part but becomes the base,
    // so a total of 2 after that gives "1 new freeze".
    const qint64 freezes = countOr(fields, u"freezes", state.freezes);
    if (freezes > state.freezes) {
        const qint64 added = freezes - state.freezes;
        parts.append(QString::number(added) +
                     (added == 1 ? QStringLiteral(" new freeze") : QStringLiteral(" new freezes")));
    }
    // An event without this count falls back to the last one, which makes the difference zero and
    // leaves the base unchanged.
    const qint64 lost = countOr(fields, u"lost", state.lost);
    if (lost > state.lost) {
        const qint64 added = lost - state.lost;
        parts.append(QString::number(added) +
                     (added == 1 ? QStringLiteral(" packet lost") : QStringLiteral(" packets lost")));
    }
    // Counts that went down (a new connection starts from zero) become the new base as well.
    state.freezes = freezes;
    state.lost = lost;
    return QStringLiteral("[Preview] ") + who + joinLogDetails(parts);
}

} // namespace

std::optional<QString> formatPreviewLogLine(PreviewLogState& state, const QString& event,
                                            const TraceFields& fields) {
    const QString sanitizedDevice = sanitizeLogValue(traceField(fields, u"device"));
    // The fallback is chosen after sanitizing, so a name of which nothing remains also reads as
    // "remote device".
    const QString device = sanitizedDevice.isEmpty() ? QStringLiteral("remote device") : sanitizedDevice;
    // The role is compared and never printed, so it is used as it comes. Any value other than
    // "local" and "capture" gets the wording of the viewing side.
    const QString role = traceField(fields, u"role").toString();
    const bool local = role == QLatin1StringView("local");
    const bool capture = role == QLatin1StringView("capture");
    const QString subject = local     ? QStringLiteral("Local preview")
                            : capture ? QStringLiteral("Preview shared with ") + device
                                      : QStringLiteral("Preview from ") + device;
    // "1280x720" is shown as "1280×720".
    const QString sizeText =
        sanitizeLogValue(traceField(fields, u"size")).replace(QLatin1Char('x'), QChar(0x00D7));
    const QString reason = logReasonText(traceText(traceField(fields, u"reason")));

    if (event == QLatin1StringView("profile")) {
        // Returning here leaves the counts untouched, so increases during an interruption appear
        // in the first statistics line after the preview resumes.
        if (!state.live || !isTrue(traceField(fields, u"hasVideo")))
            return std::nullopt;
        const QString who = local     ? QStringLiteral("Local webcam")
                            : capture ? QStringLiteral("Sharing with ") + device
                                      : device;
        return statisticsLine(state, who, sizeText, fields);
    }

    QString line;
    if (event == QLatin1StringView("starting")) {
        line = local     ? QStringLiteral("Opening local webcam")
               : capture ? QStringLiteral("Preparing preview for ") + device
                         : QStringLiteral("Connecting to ") + device;
    } else if (event == QLatin1StringView("started")) {
        // The time in "ready in" is the trace's elapsedMs, counted from the creation of the trace
        // unless the event brings its own value.
        line = (local     ? QStringLiteral("Local preview started")
                : capture ? QStringLiteral("Sharing preview with ") + device
                          : QStringLiteral("Viewing ") + device) +
               joinLogDetails(
                   {sizeText, QStringLiteral("ready in ") +
                                  formatLogDuration(variantNumber(traceField(fields, u"elapsedMs")))});
    } else if (event == QLatin1StringView("resumed")) {
        line = subject + QStringLiteral(" resumed") + joinLogDetails({sizeText});
    } else if (event == QLatin1StringView("interrupted")) {
        line = subject + QStringLiteral(" interrupted") + joinLogDetails({reason});
    } else if (event == QLatin1StringView("stopped")) {
        line = (local     ? QStringLiteral("Local preview stopped")
                : capture ? QStringLiteral("Stopped sharing with ") + device
                          : QStringLiteral("Stopped viewing ") + device) +
               joinLogDetails({reason});
    } else if (event == QLatin1StringView("failed")) {
        line = subject + QStringLiteral(" failed") + joinLogDetails({reason});
    } else {
        // An unknown event gives no line and leaves the state as it was.
        return std::nullopt;
    }
    // "stopped" and "failed" do not touch the flag: they finish the trace, which sends no events
    // afterwards.
    if (event == QLatin1StringView("started") || event == QLatin1StringView("resumed"))
        state.live = true;
    else if (event == QLatin1StringView("interrupted"))
        state.live = false;
    return QStringLiteral("[Preview] ") + line;
}
