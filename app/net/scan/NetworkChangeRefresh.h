#pragma once

#include <QMetaObject>

class NetworkInfoNotifier;
class ScanTrigger;

// Restarts discovery after the local network changed: every change of the network state asks the
// scan trigger for its network refresh (also once at creation when the state is already known, so the
// first known state is never missed). A failed refresh reaches only the log.
class NetworkChangeRefresh {
public:
    // Both outlive this object.
    NetworkChangeRefresh(NetworkInfoNotifier& network, ScanTrigger& trigger);
    ~NetworkChangeRefresh();

    NetworkChangeRefresh(const NetworkChangeRefresh&) = delete;
    NetworkChangeRefresh& operator=(const NetworkChangeRefresh&) = delete;

private:
    QMetaObject::Connection watch_;
};
