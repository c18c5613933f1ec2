#include "core/log/TransferLogLine.h"

#include "core/VariantNumber.h"
#include "core/log/TraceLogText.h"

namespace {

const QChar openQuote(0x201C);
const QChar closeQuote(0x201D);

bool is(const QVariant& value, QLatin1StringView text) {
    return !value.isNull() && value.toString() == text;
}

// Takes the device, file name, kind and size that an event carries into the state.
void takeFileDetails(TransferLogState& state, const TraceFields& fields) {
    const QString device = sanitizeLogValue(traceField(fields, u"device"));
    if (!device.isEmpty())
        state.device = device;
    const QString filename = sanitizeLogValue(traceField(fields, u"filename"));
    if (!filename.isEmpty())
        state.label = openQuote + filename + closeQuote;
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

} // namespace

std::optional<QString> formatTransferLogLine(TransferLogState& state, const QString& event,
                                             const TraceFields& fields) {
    takeFileDetails(state, fields);
    const bool sending = is(traceField(fields, u"direction"), QLatin1StringView("send"));
    const QString peer = (sending ? QStringLiteral("to ") : QStringLiteral("from ")) + state.device;
    const QVariant scope = traceField(fields, u"scope");
    const bool content = is(scope, QLatin1StringView("content"));
    const bool poster = content && is(traceField(fields, u"content"), QLatin1StringView("poster"));
    const std::optional<double> size =
        state.fileBytes ? state.fileBytes : variantNumber(traceField(fields, u"expectedBytes"));

    if (event == QLatin1StringView("profile") || event == QLatin1StringView("retry-requested"))
        return std::nullopt;

    if (is(scope, QLatin1StringView("attempt")) &&
        (event == QLatin1StringView("starting") || event == QLatin1StringView("retry-started"))) {
        state.lastTerminal.reset();
        state.startLogged = false;
        state.stopwatch.restart();
        if (event == QLatin1StringView("starting"))
            return std::nullopt;
        return QStringLiteral("[Transfer] Retrying ") + lowerLogLabel(state.label) + QLatin1Char(' ') + peer;
    }

    if (event == QLatin1StringView("queued")) {
        state.lastTerminal.reset();
        if (!sending || state.queuedLogged)
            return std::nullopt;
        state.queuedLogged = true;
        return QStringLiteral("[Transfer] ") + state.label + QStringLiteral(" queued ") + peer;
    }

    if (content && event == QLatin1StringView("started")) {
        state.contentStarted = true;
        if (state.lastTerminal)
            state.startLogged = false;
        state.lastTerminal.reset();
        if (poster || state.startLogged)
            return std::nullopt;
        state.startLogged = true;
        state.stopwatch.restart();
        return QStringLiteral("[Transfer] ") +
               (sending ? QStringLiteral("Sending") : QStringLiteral("Receiving")) + QLatin1Char(' ') +
               lowerLogLabel(state.label) + QLatin1Char(' ') + peer + joinLogDetails({formatLogSize(size)});
    }

    // The content events report the outcome of a transfer whose content started.
    if (is(scope, QLatin1StringView("artifact")) && state.contentStarted)
        return std::nullopt;

    if (content)
        state.contentStarted = false;
    if (poster && event == QLatin1StringView("completed"))
        return std::nullopt;
    if (state.lastTerminal == event || state.lastTerminal == QLatin1StringView("completed") ||
        state.lastTerminal == QLatin1StringView("canceled"))
        return std::nullopt;

    if (event == QLatin1StringView("completed")) {
        state.lastTerminal = event;
        state.stopwatch.stop();
        QStringList amount;
        if (const QString sizeText = formatLogSize(size); !sizeText.isEmpty())
            amount.append(sizeText);
        if (state.startLogged)
            amount.append(QStringLiteral("in ") + formatLogDuration(double(state.stopwatch.elapsedMs())));
        return QStringLiteral("[Transfer] ") + state.label +
               (sending ? QStringLiteral(" sent ") : QStringLiteral(" received ")) + peer +
               joinLogDetails({amount.join(QLatin1Char(' '))});
    }

    if (event == QLatin1StringView("failed") || event == QLatin1StringView("canceled")) {
        state.lastTerminal = event;
        state.stopwatch.stop();
        const QString subject =
            poster ? QStringLiteral("Thumbnail for ") + lowerLogLabel(state.label) : state.label;
        return QStringLiteral("[Transfer] ") + subject +
               (event == QLatin1StringView("canceled") ? QStringLiteral(" transfer canceled ")
                                                       : QStringLiteral(" transfer failed ")) +
               peer + joinLogDetails({logReasonText(traceText(traceField(fields, u"reason")))});
    }
    return std::nullopt;
}
