/*
 * Adds the life cycle of a preview to the general trace: two flags decide whether a call is
 * reported and under which name, and a generation number tells the connections apart. Calls that
 * would repeat the current condition are dropped, so callers may report it more than once.
 */
#include "core/log/PreviewTrace.h"

namespace {

TraceFields previewBaseFields(const QString& session, const QString& role,
                              const std::optional<QString>& device) {
    // An absent device is stored as a null value, which the raw trace line leaves out.
    return {{QStringLiteral("session"), session},
            {QStringLiteral("role"), role},
            {QStringLiteral("device"), device ? QVariant(*device) : QVariant()}};
}

} // namespace

PreviewTrace::PreviewTrace(const QString& session, const QString& role, const std::optional<QString>& device,
                           Listener listener, Sink sink)
    : ProfileTrace(QStringLiteral("Preview"), previewBaseFields(session, role, device), std::move(listener),
                   std::move(sink)) {}

void PreviewTrace::markPreviewStarted(const TraceFields& fields) {
    if (finished() || (everStarted_ && !interrupted_))
        return;
    TraceFields all{{QStringLiteral("generation"), generation_}};
    for (const auto& [key, value] : fields)
        setTraceField(all, key, value);
    // The name depends on whether the preview had started before this call, so the flag is set
    // afterwards.
    event(everStarted_ ? QStringLiteral("resumed") : QStringLiteral("started"), all);
    everStarted_ = true;
    interrupted_ = false;
}

void PreviewTrace::markPreviewInterrupted(const QString& reason) {
    if (finished() || interrupted_)
        return;
    // This may happen before the first start: the event then carries generation 2, and the next
    // start is still reported as "started", also with generation 2.
    interrupted_ = true;
    ++generation_;
    event(QStringLiteral("interrupted"),
          {{QStringLiteral("generation"), generation_}, {QStringLiteral("reason"), reason}});
}

void PreviewTrace::stopPreviewTrace(const QString& reason, bool failed) {
    finish(failed ? QStringLiteral("failed") : QStringLiteral("stopped"),
           {{QStringLiteral("generation"), generation_},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("everStarted"), everStarted_}});
}
