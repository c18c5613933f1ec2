#pragma once

#include "core/Notifier.h"
#include "net/discovery/Device.h"
#include "net/discovery/PresenceSource.h"
#include "net/mdns/MdnsNearbyList.h"
#include "net/multicast/MulticastNearbyList.h"
#include "net/nearby/DevicePresence.h"
#include "net/nearby/DeviceRequests.h"
#include "net/nearby/NearbyContext.h"
#include "net/nearby/NearbyDevicesState.h"
#include "net/nearby/NearbyHeartbeat.h"
#include "net/nearby/NearbyPresence.h"
#include "net/nearby/NearbyProbes.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <functional>
#include <optional>

// Keeps the list of other installations reachable now, and keeps it honest: every sighting adds or
// refreshes an entry, and the heartbeat re-checks the entries not heard from lately, removing those that
// stop answering. The list itself (its bounds and who gives way in a full one) is kept here; the signs
// of life are `NearbyPresence`'s, the checks `NearbyHeartbeat`'s and the requests for one device
// `NearbyProbes`'. Everything runs on the UI thread.
class NearbyDevicesNotifier : public Notifier<NearbyDevicesState>,
                              public MdnsNearbyList,
                              public MulticastNearbyList {
    Q_OBJECT
public:
    using DeviceTask = NearbyProbes::DeviceTask;

    struct Dependencies {
        DeviceRequests& requests;
        NearbyContext& context;
        std::function<void(const QString&)> addLog = [](const QString&) {};
        // Milliseconds on a monotonic clock.
        std::function<qint64()> clock;
        int checksPerPass = 8;
    };

    // Probes at once of a re-check of all known devices and of every scan (this is a desktop).
    static constexpr int probesAtOnce = 85;
    // What any peer on the network can make the list keep. Every listed device is a card on the Webcam
    // tab, so the list holds at most this many; a newcomer takes the place of the device heard from
    // least recently, an unpaired one only that of another unpaired one, and a device in a webcam
    // session keeps its place. Names and fingerprints are bounded where they are read.
    static constexpr int maxListedDevices = 32;
    // Sightings of devices that are not listed (yet) are kept for at most this many fingerprints.
    static constexpr int maxUnlistedPresence = 256;

    explicit NearbyDevicesNotifier(Dependencies deps, QObject* parent = nullptr);
    ~NearbyDevicesNotifier() override;

    bool discoverable() const override { return state().discoverable; }
    void upsertNearbyDevice(const Device& device);
    bool removeNearbyDevice(const QString& ip,
                            const std::optional<QString>& fingerprint = std::nullopt) override;
    void expireStaleDevices();
    void clearNearbyDevices();
    void markPassivePresence(const QString& fingerprint, PresenceSource source) override;
    void forgetMdnsPresence(const QString& fingerprint, const QString& ip, int port) override;
    std::optional<Device> findDeviceByFingerprint(const QString& fingerprint) const override;

    void runHeartbeats() { heartbeat_.runHeartbeats(); }
    QCoro::Task<void> refreshKnownDevices(bool force = false) {
        return heartbeat_.refreshKnownDevices(force);
    }

    DeviceTask requestDevice(QString ip, int port, std::optional<QString> fingerprint) {
        return probes_.requestDevice(std::move(ip), port, std::move(fingerprint));
    }
    QCoro::Task<bool> probeDevice(Device device) { return probes_.probeDevice(std::move(device)); }
    QCoro::Task<void> registerAnnouncingPeer(QString ip, int port, std::optional<QString> fingerprint) {
        return probes_.registerAnnouncingPeer(std::move(ip), port, std::move(fingerprint));
    }
    DeviceTask helloOnce(QString ip, int port, std::optional<QString> fingerprint) override {
        return probes_.helloOnce(std::move(ip), port, std::move(fingerprint));
    }
    DeviceTask helloAndMerge(QString ip, int port, std::optional<QString> fingerprint) {
        return probes_.helloAndMerge(std::move(ip), port, std::move(fingerprint));
    }

    // The scans publish whether a smart scan runs and which local subnets are being scanned.
    void setScanningNow(bool scanning);
    void setSubnetScanRunning(const QString& localIp, bool running);

    std::optional<DevicePresence> presenceOf(const QString& fingerprint) const {
        return presence_.find(fingerprint);
    }
    bool suspectTimerArmed() const { return heartbeat_.suspectTimerArmed(); }
    bool heartbeatInFlight() const { return heartbeat_.passInFlight(); }
    bool recheckInFlight() const { return heartbeat_.recheckInFlight(); }

private:
    qint64 now() const { return deps_.clock(); }
    // The listed device that gives its place to `newcomer` in a full list, or nothing when none may.
    std::optional<Device> displacedBy(const Device& newcomer, qint64 now) const;
    int keepRank(const Device& device, const QSet<QString>& busy) const;
    void forget(const Device& device);
    void publish(QList<Device> devices);

    Dependencies deps_;
    NearbyPresence presence_{maxListedDevices + maxUnlistedPresence};
    NearbyProbes probes_;
    // Declared last, so destroyed first: the checks end before the hellos in flight.
    NearbyHeartbeat heartbeat_;
};
