/*
 * Decides when multicast may speak or listen, leaving the sockets to the service. A restart goes
 * in order: interface cache, listener, known devices, then the announcement.
 */
#include "net/multicast/MulticastDiscovery.h"

#include "net/multicast/MulticastService.h"

MulticastDiscovery::MulticastDiscovery(MulticastService& multicast, Dependencies deps)
    : multicast_(multicast)
    , deps_(std::move(deps)) {}

// The service outlives this: it was created first.
MulticastDiscovery::~MulticastDiscovery() {
    *alive_ = false;
}

void MulticastDiscovery::announcePresence(bool force, bool burst) {
    if (deps_.discoverable())
        multicast_.sendAnnouncement(force, burst);
}

QCoro::Task<bool> MulticastDiscovery::restartMulticast() {
    multicast_.clearInterfaceCache();
    if (!deps_.discoverable() || !deps_.multicastOn()) {
        co_await multicast_.stopMulticastListener();
        co_return false;
    }
    // The coroutine may still be waiting when this object is destroyed; its own copy of the flag
    // stays readable, so members are used only after checking it.
    const std::shared_ptr<bool> alive = alive_;
    co_await multicast_.startMulticastListener();
    if (!*alive)
        co_return true;
    if (deps_.serverRunning()) {
        co_await deps_.refreshKnownDevices();
        if (!*alive)
            co_return true;
        // Forced, because an announcement less than 10 s old would otherwise suppress this one.
        multicast_.sendAnnouncement(true, false);
    }
    co_return true;
}

QCoro::Task<void> MulticastDiscovery::sendExitAnnouncement() {
    co_await multicast_.sendAnnouncement(false, false, true);
}
