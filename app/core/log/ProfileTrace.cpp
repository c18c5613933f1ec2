/*
 * Merges the fields of each event with those of the trace and passes the result first to the
 * listener, then to the sink as one raw line. The stopwatch starts in the constructor, and finish
 * stops it, reports the last event and closes the trace.
 */
#include "core/log/ProfileTrace.h"

#include "core/log/CaptureProfiling.h"
#include "core/log/TraceLogText.h"

ProfileTrace::ProfileTrace(QString category, TraceFields baseFields, Listener listener, Sink sink)
    : category_(std::move(category))
    , baseFields_(std::move(baseFields))
    , listener_(std::move(listener))
    , sink_(std::move(sink)) {
    stopwatch_.restart();
}

void ProfileTrace::event(const QString& name, const TraceFields& fields) {
    if (finished_)
        return;
    TraceFields all = baseFields_;
    setTraceField(all, QStringLiteral("elapsedMs"), stopwatch_.elapsedMs());
    for (const auto& [key, value] : fields)
        setTraceField(all, key, value);
    if (listener_)
        listener_(name, all);
    if (!sink_)
        return;
    // Added after the listener has run, so the process figures reach the raw line alone.
    if (captureProfilingEnabled())
        setTraceField(all, QStringLiteral("process"), processMemoryLine());
    sink_(rawLine(name, all));
}

void ProfileTrace::finish(const QString& name, const TraceFields& fields) {
    if (finished_)
        return;
    stopwatch_.stop();
    // The flag must be set after this call, because event ignores everything once it is set.
    event(name, fields);
    finished_ = true;
}

QString ProfileTrace::rawLine(const QString& name, const TraceFields& fields) const {
    const QString scope = category_ == QLatin1StringView("Preview") && name == QLatin1StringView("profile")
                              ? QStringLiteral("PreviewProfile")
                              : category_;
    QStringList entries;
    for (const auto& [key, value] : fields) {
        // A null value is left out entirely, while an empty text still appears as "key=".
        if (!value.isNull())
            entries.append(key + QLatin1Char('=') + withoutLineBreaks(value.toString()));
    }
    return QLatin1Char('[') + scope + QStringLiteral("] ") + name + QLatin1Char(' ') +
           entries.join(QLatin1Char(' '));
}
