#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class MulticastService;

// When this installation's multicast runs: the announcements of the scans, the listener's restart
// after the network or the settings changed, and the exit announcement on quitting and sleeping.
class MulticastDiscovery {
public:
    struct Dependencies {
        // The multicastScan setting.
        std::function<bool()> multicastOn;
        std::function<bool()> discoverable;
        std::function<bool()> serverRunning;
        // The nearby list's re-check of known devices, not forced.
        std::function<QCoro::Task<void>()> refreshKnownDevices;
    };

    MulticastDiscovery(MulticastService& multicast, Dependencies deps);
    ~MulticastDiscovery();
    MulticastDiscovery(const MulticastDiscovery&) = delete;
    MulticastDiscovery& operator=(const MulticastDiscovery&) = delete;

    // Starts an announcement (not waited for) while the list is discoverable.
    void announcePresence(bool force, bool burst = true);
    // Restarts the listener with fresh interfaces, re-checks the known devices and announces when a
    // server runs; stops the listener when multicast is off. True when the listener was started.
    QCoro::Task<bool> restartMulticast();
    // The "exit" announcement, sent whatever the server and the list are doing.
    QCoro::Task<void> sendExitAnnouncement();

private:
    MulticastService& multicast_;
    Dependencies deps_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
