#pragma once

#include <QCoroTask>

// The system's wake lock: while it is held, the computer does not go to sleep on its own.
class WakeLockService {
public:
    virtual ~WakeLockService() = default;

    // Holds the wake lock when enable is set, else releases it; fails by throwing.
    virtual QCoro::Task<void> toggle(bool enable) = 0;
};
