/*
 * Keeps the bounded list of log lines and makes the traces that write into it. A trace passes its
 * event to a listener built here; the listener has a formatter turn the event into a line, or into
 * nothing, and hands the line to addLog. Formatters that must remember earlier events get a state
 * object: one per preview trace, but one per transfer key, shared by all traces with that key
 * while it is kept.
 */
#include "core/log/NetworkLogNotifier.h"

#include "core/ControlCharacters.h"
#include "core/Loggers.h"
#include "core/log/CaptureProfiling.h"
#include "core/log/PreviewLogLine.h"
#include "core/log/RecordingLogLine.h"

#include <QPointer>

void NetworkLogNotifier::addLog(const QString& text) {
    // Lines carry peers' names; the screen shows each entry as one line, whatever a name holds.
    const QString line = escapeControlCharacters(text);
    qCInfo(logNetwork).noquote() << line;
    // The console line above is written first, so it appears even after disposal.
    if (disposed_)
        return;
    const QList<LogEntry>& current = state();
    // Makes room before appending: with 300 entries, sliced(1) keeps the newest 299 and the new
    // line brings the list back to 300.
    QList<LogEntry> next = current.size() >= maxEntries ? current.sliced(current.size() - (maxEntries - 1))
                                                        : QList<LogEntry>(current);
    next.append(LogEntry{QDateTime::currentDateTime(), line});
    setState(std::move(next));
}

void NetworkLogNotifier::clearLog() {
    setState({});
}

void NetworkLogNotifier::dispose() {
    disposed_ = true;
    transferStates_.clear();
    transferOrder_.clear();
}

namespace {

// While capture profiling is on, the raw trace lines go to the console on "Network".
ProfileTrace::Sink profilingSink() {
    // An empty sink makes ProfileTrace skip building the raw line altogether.
    if (!captureProfilingEnabled())
        return nullptr;
    return [](const QString& line) { qCInfo(logNetwork).noquote() << line; };
}

// A listener that adds the line a formatter makes of an event to the log, while the log exists.
template <typename Format> ProfileTrace::Listener addingLines(NetworkLogNotifier* log, Format format) {
    // A trace is held by shared pointer and can outlive the log, so the listener keeps a QPointer,
    // which becomes null when the log is destroyed.
    return [log = QPointer<NetworkLogNotifier>(log), format = std::move(format)](const QString& event,
                                                                                 const TraceFields& fields) {
        const std::optional<QString> line = format(event, fields);
        if (line && log)
            log->addLog(*line);
    };
}

// "null" stands for a missing part, so that traces without it still share one key.
QString keyPart(const TraceFields& fields, QStringView key) {
    return traceText(traceField(fields, key)).value_or(QStringLiteral("null"));
}

} // namespace

std::shared_ptr<TransferLogState> NetworkLogNotifier::transferState(const TraceFields& baseFields) {
    // Session "s1" and artifact "a1" without a direction give the key "s1:a1:null".
    const QString key = keyPart(baseFields, u"session") + QLatin1Char(':') +
                        keyPart(baseFields, u"artifact") + QLatin1Char(':') +
                        keyPart(baseFields, u"direction");
    std::shared_ptr<TransferLogState>& state = transferStates_[key];
    if (state)
        return state;
    state = std::make_shared<TransferLogState>();
    // The removal below can invalidate the reference into the hash, so the result is returned from
    // this copy.
    const std::shared_ptr<TransferLogState> made = state;
    transferOrder_.append(key);
    // With 301 states the key at the front of the order goes, never the one just appended. A trace
    // already using the dropped state keeps it alive through its own pointer; a later trace with
    // that key starts with a fresh one.
    if (transferStates_.size() > maxTransferStates)
        transferStates_.remove(transferOrder_.takeFirst());
    return made;
}

std::shared_ptr<ProfileTrace> NetworkLogNotifier::createTrace(const QString& category,
                                                              const TraceFields& baseFields) {
    // Stays empty for other categories, whose events then add no line.
    ProfileTrace::Listener listener;
    if (category == QLatin1StringView("Recording")) {
        listener = addingLines(this, &formatRecordingLogLine);
    } else if (category == QLatin1StringView("Transfer")) {
        listener = addingLines(
            this, [state = transferState(baseFields)](const QString& event, const TraceFields& fields) {
                return formatTransferLogLine(*state, event, fields);
            });
    }
    return std::make_shared<ProfileTrace>(category, baseFields, std::move(listener), profilingSink());
}

std::shared_ptr<PreviewTrace> NetworkLogNotifier::createPreviewTrace(const QString& session,
                                                                     const QString& role,
                                                                     const std::optional<QString>& device) {
    auto listener = addingLines(
        this, [state = std::make_shared<PreviewLogState>()](const QString& event, const TraceFields& fields) {
            return formatPreviewLogLine(*state, event, fields);
        });
    auto trace = std::make_shared<PreviewTrace>(session, role, device, std::move(listener), profilingSink());
    // The PreviewTrace constructor reports nothing itself, so the first event is sent here, with
    // the generation the trace starts at.
    trace->event(QStringLiteral("starting"), {{QStringLiteral("generation"), 1}});
    return trace;
}
