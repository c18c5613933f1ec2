/*
 * Turns the events of a file transfer into at most one log line each. An event first updates the
 * remembered file details, is then read into a TransferEvent, and goes to the function for its
 * stage: attempt start, queueing, content start or outcome. These functions share the
 * TransferLogState, whose flags and last outcome suppress repeated lines until a new stage clears
 * them. The caller must therefore keep one state per transfer and pass the events in the order
 * they happened.
 */
#include "core/log/TransferLogLine.h"

#include "core/VariantNumber.h"
#include "core/log/TraceLogText.h"

namespace {

const QChar openQuote(0x201C);
const QChar closeQuote(0x201D);

// A null value matches nothing, so an absent field never counts as equal, not even to empty text.
// The comparison is case-sensitive.
bool is(const QVariant& value, QLatin1StringView text) {
    return !value.isNull() && value.toString() == text;
}

// Takes the device, file name, kind and size that an event carries into the state.
void takeFileDetails(TransferLogState& state, const TraceFields& fields) {
    const QString device = sanitizeLogValue(traceField(fields, u"device"));
    // An event without a device keeps the one learned earlier, or the default name; the file name
    // and size below work the same way.
    if (!device.isEmpty())
        state.device = device;
    const QString filename = sanitizeLogValue(traceField(fields, u"filename"));
    if (!filename.isEmpty())
        state.label = openQuote + filename + closeQuote;
    // A quote in the label means that a file name is known, and the kind must not replace it. An
    // unknown kind leaves the label as it was.
    if (!state.label.contains(openQuote)) {
        const QVariant kind = traceField(fields, u"kind");
        if (is(kind, QLatin1StringView("photo")))
            state.label = QStringLiteral("Photo");
        else if (is(kind, QLatin1StringView("video")))
            state.label = QStringLiteral("Video");
    }
    if (const std::optional<double> bytes = variantNumber(traceField(fields, u"fileBytes")))
        state.fileBytes = bytes;
}

// What the lines of one event read from its fields, once the state took the file's details.
struct TransferEvent {
    QString name;
    bool sending = false;
    QString peer; // "to <device>" or "from <device>"
    bool attempt = false;
    bool artifact = false;
    bool content = false; // an event of one content upload
    bool poster = false;
    std::optional<double> size;
};

TransferEvent readEvent(const TransferLogState& state, const QString& name, const TraceFields& fields) {
    TransferEvent event;
    event.name = name;
    event.sending = is(traceField(fields, u"direction"), QLatin1StringView("send"));
    event.peer = (event.sending ? QStringLiteral("to ") : QStringLiteral("from ")) + state.device;
    const QVariant scope = traceField(fields, u"scope");
    event.attempt = is(scope, QLatin1StringView("attempt"));
    event.artifact = is(scope, QLatin1StringView("artifact"));
    event.content = is(scope, QLatin1StringView("content"));
    event.poster = event.content && is(traceField(fields, u"content"), QLatin1StringView("poster"));
    // The size kept in the state wins. The expected size serves this event alone and is not
    // remembered, so a later event must carry it again.
    event.size = state.fileBytes ? state.fileBytes : variantNumber(traceField(fields, u"expectedBytes"));
    return event;
}

// An attempt begins: the first one has no line of its own, a retry says so.
std::optional<QString> attemptStartLine(TransferLogState& state, const TransferEvent& event) {
    // Clearing the last outcome lets the new attempt report its own: failed, retry-started, failed
    // gives two failure lines. queuedLogged is left alone, so a retry does not announce the
    // queueing again.
    state.lastTerminal.reset();
    state.startLogged = false;
    state.stopwatch.restart();
    if (event.name == QLatin1StringView("starting"))
        return std::nullopt;
    return QStringLiteral("[Transfer] Retrying ") + lowerLogLabel(state.label) + QLatin1Char(' ') +
           event.peer;
}

// Only the sending side tells that a file waits, and only once.
std::optional<QString> queuedLine(TransferLogState& state, const TransferEvent& event) {
    // Cleared before the check below, so a queued event opens the way for a new outcome even when
    // it writes no line.
    state.lastTerminal.reset();
    if (!event.sending || state.queuedLogged)
        return std::nullopt;
    state.queuedLogged = true;
    return QStringLiteral("[Transfer] ") + state.label + QStringLiteral(" queued ") + event.peer;
}

// The media's upload starts; the poster's has no line of its own, nor a second start in one attempt.
std::optional<QString> contentStartLine(TransferLogState& state, const TransferEvent& event) {
    state.contentStarted = true;
    // Content that starts after a reported outcome counts as a new start, even if no attempt event
    // came between, so its line may be written again.
    if (state.lastTerminal)
        state.startLogged = false;
    state.lastTerminal.reset();
    // A poster returns before startLogged is set, which leaves the start line to the media that
    // follows.
    if (event.poster || state.startLogged)
        return std::nullopt;
    state.startLogged = true;
    // Restarted here so that the reported duration runs from the start line and leaves out the
    // preparation before it.
    state.stopwatch.restart();
    return QStringLiteral("[Transfer] ") +
           (event.sending ? QStringLiteral("Sending") : QStringLiteral("Receiving")) + QLatin1Char(' ') +
           lowerLogLabel(state.label) + QLatin1Char(' ') + event.peer +
           joinLogDetails({formatLogSize(event.size)});
}

// How the transfer ended, once: a completed or canceled one says nothing more.
std::optional<QString> outcomeLine(TransferLogState& state, const TransferEvent& event,
                                   const TraceFields& fields) {
    // Returning before lastTerminal is set matters: a finished poster would otherwise silence the
    // outcome of the media itself.
    if (event.poster && event.name == QLatin1StringView("completed"))
        return std::nullopt;
    // After "completed" or "canceled" further outcomes are dropped until the state is cleared.
    // After "failed" only a second "failed" is dropped, so a later cancel still gets its line. An
    // empty lastTerminal equals none of these.
    if (state.lastTerminal == event.name || state.lastTerminal == QLatin1StringView("completed") ||
        state.lastTerminal == QLatin1StringView("canceled"))
        return std::nullopt;

    if (event.name == QLatin1StringView("completed")) {
        state.lastTerminal = event.name;
        state.stopwatch.stop();
        QStringList amount;
        if (const QString sizeText = formatLogSize(event.size); !sizeText.isEmpty())
            amount.append(sizeText);
        // Without a start line there is no matching start to measure from, so the duration is left
        // out.
        if (state.startLogged)
            amount.append(QStringLiteral("in ") + formatLogDuration(double(state.stopwatch.elapsedMs())));
        // Size and time are joined by a blank into one detail, as in "1.5 MB in 2.5 s". If both
        // are missing the detail is empty and the dash goes with it.
        return QStringLiteral("[Transfer] ") + state.label +
               (event.sending ? QStringLiteral(" sent ") : QStringLiteral(" received ")) + event.peer +
               joinLogDetails({amount.join(QLatin1Char(' '))});
    }

    if (event.name == QLatin1StringView("failed") || event.name == QLatin1StringView("canceled")) {
        state.lastTerminal = event.name;
        state.stopwatch.stop();
        // The label moves into the middle of the sentence here, hence the lower case: "Thumbnail
        // for photo transfer failed".
        const QString subject =
            event.poster ? QStringLiteral("Thumbnail for ") + lowerLogLabel(state.label) : state.label;
        return QStringLiteral("[Transfer] ") + subject +
               (event.name == QLatin1StringView("canceled") ? QStringLiteral(" transfer canceled ")
                                                            : QStringLiteral(" transfer failed ")) +
               event.peer + joinLogDetails({logReasonText(traceText(traceField(fields, u"reason")))});
    }
    // Other events end here without a line and leave the last outcome unchanged.
    return std::nullopt;
}

} // namespace

std::optional<QString> formatTransferLogLine(TransferLogState& state, const QString& event,
                                             const TraceFields& fields) {
    // Must come before readEvent, which takes the device and size from the state, and before the
    // silent events below, whose details are worth keeping too.
    takeFileDetails(state, fields);
    const TransferEvent facts = readEvent(state, event, fields);

    if (event == QLatin1StringView("profile") || event == QLatin1StringView("retry-requested"))
        return std::nullopt;
    if (facts.attempt &&
        (event == QLatin1StringView("starting") || event == QLatin1StringView("retry-started")))
        return attemptStartLine(state, facts);
    if (event == QLatin1StringView("queued"))
        return queuedLine(state, facts);
    if (facts.content && event == QLatin1StringView("started"))
        return contentStartLine(state, facts);
    // The content events report the outcome of a transfer whose content started.
    if (facts.artifact && state.contentStarted)
        return std::nullopt;
    // With the flag cleared, artifact events reach outcomeLine again. If the content has just
    // reported "completed", the artifact's own "completed" is dropped there because lastTerminal
    // already holds it.
    if (facts.content)
        state.contentStarted = false;
    return outcomeLine(state, facts, fields);
}
