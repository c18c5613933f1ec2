#pragma once

#include "core/power/WakeLockService.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

// The wake lock as a logind inhibitor: Inhibit("sleep:idle", who, why, "block") on the system bus
// hands out a file descriptor that holds the lock for as long as it is open; releasing closes it.
// A machine without a system bus or without logind has no lock to take: that is logged once and
// the switches go on as if they had worked. Any other failure of the call fails the switch.
class LogindWakeLock : public WakeLockService {
public:
    // `who` is the program's name that the system shows as holding the lock.
    explicit LogindWakeLock(QDBusConnection bus = QDBusConnection::systemBus(), QString who = QString());

    QCoro::Task<void> toggle(bool enable) override;

    bool held() const { return lock_.isValid(); }

private:
    void reportUnavailable(const QString& why);

    QDBusConnection bus_;
    QString who_;
    QDBusUnixFileDescriptor lock_;
    bool reportedUnavailable_ = false;
};
