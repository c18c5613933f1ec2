#pragma once

#include <QCoro/QCoroTask>

// What the scans need of the nearby list: whether discovery is allowed, the flag of a running smart
// scan, and the re-check of the devices already listed.
class ScanNearbyList {
public:
    virtual ~ScanNearbyList() = default;

    virtual bool discoverable() const = 0;
    virtual bool scanningNow() const = 0;
    virtual void setScanningNow(bool scanning) = 0;
    virtual QCoro::Task<void> refreshKnownDevices(bool force) = 0;
};
