#pragma once

#include "core/async/Completion.h"
#include "net/discovery/Device.h"
#include "net/nearby/BoundedJobPool.h"
#include "net/pairing/FavoriteDevice.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class NearbyDevicesNotifier;

// The active searches of the nearby list: the paired devices at their stored addresses, a configured
// address range and every address of a local /24 subnet, each probed with the info request through a
// bounded pool. Every device found is listed; nothing is taken once the list stops being discoverable.
class NearbyScanner {
public:
    using DeviceSink = std::function<void(const Device&)>;

    struct Dependencies {
        // A line of the network log the user reads.
        std::function<void(const QString&)> addLog = [](const QString&) {};
    };

    NearbyScanner(NearbyDevicesNotifier& nearby, Dependencies deps);
    ~NearbyScanner();
    NearbyScanner(const NearbyScanner&) = delete;
    NearbyScanner& operator=(const NearbyScanner&) = delete;

    // Probes each paired device that is not listed at its stored address (one per address); one with
    // no server known is left to discovery.
    QCoro::Task<void> probeFavoriteDevices(QList<FavoriteDevice> favourites);
    // Scans the /24 subnet of localIp and lists what answers; does nothing while that subnet's scan runs.
    QCoro::Task<void> scanInterface(QSet<QString> excluded, QString localIp, int port,
                                    std::optional<int> poolSize = std::nullopt);
    // Probes the addresses 1..254 of the /24 of localIp except localIp, the excluded and the listed
    // ones (localIp alone when nothing is left) and hands on each device found. A new scan of the same
    // subnet cancels the previous one.
    QCoro::Task<void> scanSubnet(QString localIp, int port, QSet<QString> excluded,
                                 std::optional<int> poolSize, DeviceSink found);
    // Scans the scanIpRange text; false when it gave no address to probe (not a valid range, or every
    // address excluded, listed or ending in .0 or .255).
    QCoro::Task<bool> scanCustomRange(QSet<QString> excluded, int port, QString rangeText);
    // Probes each address and hands on each device found.
    QCoro::Task<void> scanAddressList(QStringList addresses, int port, DeviceSink found);

private:
    using Pool = BoundedJobPool<std::optional<Device>>;

    struct PoolRun {
        std::shared_ptr<Pool> pool;
        Completion closed;
    };

    // Starts the jobs through a pool of `limit` that hands on each device found.
    static PoolRun startPool(std::deque<Pool::Job> jobs, int limit, DeviceSink found);
    // Runs a pool that is not a subnet scan to its end, cancelled with the scanner.
    QCoro::Task<void> runPool(std::deque<Pool::Job> jobs, DeviceSink found);
    QCoro::Task<std::optional<Device>> probeUnlisted(QString ip, int port);
    // Lists a device unless the list has stopped being discoverable.
    DeviceSink listWhileDiscoverable();

    NearbyDevicesNotifier& nearby_;
    Dependencies deps_;
    QHash<QString, std::shared_ptr<Pool>> scanPools_; // the latest subnet scan of each local address
    QList<std::shared_ptr<Pool>> otherPools_;         // favourites and address lists in flight
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
