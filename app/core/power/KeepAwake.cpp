/*
 * Turns a set of named reasons into switches of one wake lock. setReason compares the set before
 * and after a change and asks for a switch when it became empty or stopped being so; release asks
 * for one regardless. Both go through toggleWakelock, whose queue runs switchLock, where a failure
 * is caught and logged.
 */
#include "core/power/KeepAwake.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "core/power/LogindWakeLock.h"

namespace {

// Never destroyed: the registry serves until the process ends, and switches may still be queued.
KeepAwake*& current() {
    static KeepAwake* registry = nullptr;
    return registry;
}

} // namespace

KeepAwake::KeepAwake(std::shared_ptr<WakeLockService> service)
    : service_(std::move(service)) {}

void KeepAwake::setReason(const QString& reason, bool active) {
    const bool wasEmpty = reasons_.isEmpty();
    if (active)
        reasons_.insert(reason);
    else
        reasons_.remove(reason);
    // A second reason, or one of two going, leaves the lock as it is.
    if (reasons_.isEmpty() == wasEmpty)
        return;
    // The returned task is dropped, so the caller does not wait for the switch.
    toggleWakelock(!reasons_.isEmpty());
}

QCoro::Task<void> KeepAwake::release() {
    // Cleared at once, so a reason added before the release has run queues a new hold behind it.
    reasons_.clear();
    return toggleWakelock(false);
}

QCoro::Task<void> KeepAwake::toggleWakelock(bool enable) {
    // Captures a copy of the service instead of this, and switchLock takes it by value, so the
    // running switch keeps the service alive by itself.
    return chain_.run<void>([service = service_, enable] { return switchLock(service, enable); });
}

QCoro::Task<void> KeepAwake::switchLock(std::shared_ptr<WakeLockService> service, bool enable) {
    try {
        co_await service->toggle(enable);
    } catch (...) {
        qCWarning(logKeepAwake).noquote()
            << withError(enable ? QStringLiteral("Could not hold the wake lock")
                                : QStringLiteral("Could not release the wake lock"),
                         errorText(std::current_exception()));
    }
}

KeepAwake& KeepAwake::instance() {
    if (!current())
        current() = new KeepAwake(std::make_shared<LogindWakeLock>());
    return *current();
}

void KeepAwake::useService(std::shared_ptr<WakeLockService> service) {
    delete current();
    current() = new KeepAwake(std::move(service));
}

void setKeepAwakeReason(const QString& reason, bool active) {
    KeepAwake::instance().setReason(reason, active);
}

QCoro::Task<void> releaseKeepAwake() {
    return KeepAwake::instance().release();
}
