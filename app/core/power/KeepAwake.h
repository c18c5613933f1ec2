#pragma once

#include "core/async/SerialQueue.h"
#include "core/power/WakeLockService.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <memory>

// Keeps the computer awake while any feature has a reason for it: a webcam session ("webcam-live"),
// a session's transfers ("webcam-transfer:" and the session id). The wake lock is switched only
// when the set of reasons goes from empty to not empty or back; the switches reach the service one
// at a time, in the order they were asked for. A failed switch is logged on "KeepAwake" and never
// reaches the caller, nor stops the switches after it. Used on the UI thread.
class KeepAwake {
public:
    explicit KeepAwake(std::shared_ptr<WakeLockService> service);

    // Adds or removes the reason; never fails.
    void setReason(const QString& reason, bool active);
    // Forgets every reason and queues a release of the lock (also when there was no reason). The
    // task completes once that release has been tried; it never fails.
    QCoro::Task<void> release();

    const QSet<QString>& reasons() const { return reasons_; }

    // The process-wide registry, made on first use over the logind wake lock.
    static KeepAwake& instance();
    // For tests: the process-wide registry starts over with this service.
    static void useService(std::shared_ptr<WakeLockService> service);

private:
    QCoro::Task<void> toggleWakelock(bool enable);
    static QCoro::Task<void> switchLock(std::shared_ptr<WakeLockService> service, bool enable);

    std::shared_ptr<WakeLockService> service_;
    QSet<QString> reasons_;
    SerialQueue chain_;
};

// The process-wide registry's setReason and release.
void setKeepAwakeReason(const QString& reason, bool active);
QCoro::Task<void> releaseKeepAwake();
