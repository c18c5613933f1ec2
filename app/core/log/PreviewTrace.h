#pragma once

#include "core/log/ProfileTrace.h"

// The trace of one live preview. It is made "starting" (generation 1), goes live with
// markPreviewStarted ("started", later "resumed"), may be interrupted (each interruption begins a
// new generation) and ends "stopped" or "failed".
class PreviewTrace : public ProfileTrace {
public:
    // Base fields {session, role, device}; role is "capture", "controller" or "local".
    PreviewTrace(const QString& session, const QString& role, const std::optional<QString>& device,
                 Listener listener, Sink sink);

    // "started" the first time, "resumed" after an interruption; nothing while already live.
    void markPreviewStarted(const TraceFields& fields = {});
    // "interrupted" with the next generation; nothing while already interrupted.
    void markPreviewInterrupted(const QString& reason);
    // Finishes the trace with "stopped", or "failed" when failed is set.
    void stopPreviewTrace(const QString& reason, bool failed = false);

    bool everStarted() const { return everStarted_; }
    bool interrupted() const { return interrupted_; }
    int generation() const { return generation_; }

private:
    bool everStarted_ = false;
    bool interrupted_ = false;
    int generation_ = 1;
};
