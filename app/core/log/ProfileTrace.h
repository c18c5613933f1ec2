#pragma once

#include "core/log/Stopwatch.h"
#include "core/log/TraceFields.h"

#include <QString>
#include <functional>

// A long operation (a recording, the transfer of one file, a live preview) told as named events.
// Each event goes, with the trace's base fields and the time since the trace began, to a listener
// (which writes the readable network-log line) and, while capture profiling is on, as a raw line
// with the process figures to the sink. `finish` reports the last event; after it the trace
// ignores everything. Held by std::shared_ptr; used on the UI thread.
class ProfileTrace {
public:
    using Listener = std::function<void(const QString& event, const TraceFields& fields)>;
    using Sink = std::function<void(const QString& line)>;

    // "Recording", "Transfer" or "Preview". Either function may be empty.
    ProfileTrace(QString category, TraceFields baseFields, Listener listener, Sink sink);
    virtual ~ProfileTrace() = default;

    void event(const QString& name, const TraceFields& fields = {});
    void finish(const QString& name, const TraceFields& fields = {});
    bool finished() const { return finished_; }

    const QString& category() const { return category_; }

private:
    QString rawLine(const QString& name, const TraceFields& fields) const;

    QString category_;
    TraceFields baseFields_;
    Listener listener_;
    Sink sink_;
    Stopwatch stopwatch_;
    bool finished_ = false;
};
