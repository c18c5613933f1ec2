#pragma once

#include "net/discovery/Device.h"
#include "net/nearby/HelloFlight.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DeviceRequests;
class NearbyContext;
class NearbyDevicesNotifier;

// The nearby list's requests to one other installation: the info probe of an address and the hello,
// each feeding what answers into the list and keeping a paired device's stored address current. A hello
// goes out once per ip:port at a time and a known answer is reused for 5 s. Part of the nearby list, on
// the UI thread.
class NearbyProbes {
public:
    using DeviceTask = QCoro::Task<std::optional<Device>>;

    struct Dependencies {
        NearbyDevicesNotifier& list;
        DeviceRequests& requests;
        NearbyContext& context;
        std::function<void(const QString&)> addLog;
        // Milliseconds on a monotonic clock.
        std::function<qint64()> clock;
    };

    static constexpr qint64 helloReuseMs = 5'000;
    // Start times of hellos kept for their reuse; beyond this, those past their reuse are forgotten.
    static constexpr int maxHelloTimes = 1024;

    explicit NearbyProbes(Dependencies deps);
    ~NearbyProbes();
    NearbyProbes(const NearbyProbes&) = delete;
    NearbyProbes& operator=(const NearbyProbes&) = delete;

    // The info probe for scans; keeps a paired device's address current but does not list it.
    DeviceTask requestDevice(QString ip, int port, std::optional<QString> fingerprint);
    // Re-requests one device now: listed again when it answers, removed when not.
    QCoro::Task<bool> probeDevice(Device device);
    // A peer that asked for our info: probed and listed unless it is listed at that port already.
    QCoro::Task<void> registerAnnouncingPeer(QString ip, int port, std::optional<QString> fingerprint);
    // One hello in flight per ip:port, and a known answer reused for 5 s.
    DeviceTask helloOnce(QString ip, int port, std::optional<QString> fingerprint);
    // Sends the hello and lists the device that answered.
    DeviceTask helloAndMerge(QString ip, int port, std::optional<QString> fingerprint);

private:
    qint64 now() const { return deps_.clock(); }
    void noteHelloStart(const QString& endpoint);
    std::optional<Device> cachedDeviceCheck(const std::optional<Device>& device,
                                            const std::optional<QString>& fingerprint);

    Dependencies deps_;
    QHash<QString, std::shared_ptr<HelloFlight>> helloInFlight_;
    QHash<QString, qint64> lastHelloAt_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
