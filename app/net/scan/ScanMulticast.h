#pragma once

#include <QCoro/QCoroTask>

// What the scans and the network refresh need of multicast.
class ScanMulticast {
public:
    virtual ~ScanMulticast() = default;

    // Starts an announcement, not waited for.
    virtual void announcePresence(bool force, bool burst) = 0;
    // True when the listener runs after the restart.
    virtual QCoro::Task<bool> restartMulticast() = 0;
};
