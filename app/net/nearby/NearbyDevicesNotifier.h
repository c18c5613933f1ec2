#pragma once

#include "core/Notifier.h"
#include "core/async/Completion.h"
#include "net/discovery/Device.h"
#include "net/discovery/PresenceSource.h"
#include "net/mdns/MdnsNearbyList.h"
#include "net/multicast/MulticastNearbyList.h"
#include "net/nearby/BoundedJobPool.h"
#include "net/nearby/DevicePresence.h"
#include "net/nearby/DeviceRequests.h"
#include "net/nearby/HelloFlight.h"
#include "net/nearby/NearbyContext.h"
#include "net/nearby/NearbyDevicesState.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// Keeps the list of other installations reachable now, and keeps it honest: every sighting adds or
// refreshes an entry, and a heartbeat re-checks the entries not heard from lately, removing those that
// stop answering. Everything runs on the UI thread.
class NearbyDevicesNotifier : public Notifier<NearbyDevicesState>,
                              public MdnsNearbyList,
                              public MulticastNearbyList {
    Q_OBJECT
public:
    using DeviceTask = QCoro::Task<std::optional<Device>>;

    struct Dependencies {
        DeviceRequests& requests;
        NearbyContext& context;
        std::function<void(const QString&)> addLog = [](const QString&) {};
        // Milliseconds on a monotonic clock.
        std::function<qint64()> clock;
        int checksPerPass = 8;
    };

    static constexpr int heartbeatPeriodMs = 15'000;
    static constexpr int suspectDelayMs = 2'000;
    static constexpr qint64 recheckMs = 30'000;
    static constexpr qint64 recheckWithSightingMs = 180'000;
    static constexpr qint64 recentSightingMs = 300'000;
    static constexpr qint64 staleAfterMs = 600'000;
    static constexpr qint64 sweepIntervalMs = 30'000;
    static constexpr qint64 helloReuseMs = 5'000;
    // Probes at once of a re-check of all known devices and of every scan (this is a desktop).
    static constexpr int probesAtOnce = 85;
    // An unforced re-check of the known devices is skipped within this time after the last one.
    static constexpr qint64 recheckThrottleMs = 20'000;
    // What any peer on the network can make the list keep. Every listed device is a card on the Webcam
    // tab, so the list holds at most this many; a newcomer takes the place of the device heard from
    // least recently, an unpaired one only that of another unpaired one, and a device in a webcam
    // session keeps its place. Names and fingerprints are bounded where they are read.
    static constexpr int maxListedDevices = 32;
    // Sightings of devices that are not listed (yet) are kept for at most this many fingerprints.
    static constexpr int maxUnlistedPresence = 256;
    // Start times of hellos kept for their reuse; beyond this, those past their reuse are forgotten.
    static constexpr int maxHelloTimes = 1024;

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
    void runHeartbeats();
    QCoro::Task<bool> probeDevice(Device device);
    QCoro::Task<void> registerAnnouncingPeer(QString ip, int port, std::optional<QString> fingerprint);

    // The info probe for scans; keeps a paired device's address current but does not list it.
    DeviceTask requestDevice(QString ip, int port, std::optional<QString> fingerprint);
    // One hello in flight per ip:port, and a known answer reused for 5 s.
    DeviceTask helloOnce(QString ip, int port, std::optional<QString> fingerprint) override;
    // Sends the hello and lists the device that answered.
    DeviceTask helloAndMerge(QString ip, int port, std::optional<QString> fingerprint);

    // Probes every listed device that is not in a webcam session and drops those that do not answer.
    // One runs at a time (a second call waits for it); it waits for a heartbeat pass in flight, and
    // unless forced it does nothing within 20 s of the last one.
    QCoro::Task<void> refreshKnownDevices(bool force = false);

    // The scans publish whether a smart scan runs and which local subnets are being scanned.
    void setScanningNow(bool scanning);
    void setSubnetScanRunning(const QString& localIp, bool running);

    std::optional<DevicePresence> presenceOf(const QString& fingerprint) const;
    bool suspectTimerArmed() const { return suspectTimer_.isActive(); }
    bool heartbeatInFlight() const { return heartbeatInFlight_ != 0; }
    bool recheckInFlight() const { return recheckInFlight_.has_value(); }

private:
    struct HeartbeatResult {
        Device device;
        std::optional<Device> answer;
    };
    // The re-check of known devices in flight.
    struct Recheck {
        quint64 id = 0;
        Completion done;
    };

    qint64 now() const { return deps_.clock(); }
    DevicePresence& presence(const QString& fingerprint);
    bool recentSighting(const DevicePresence& presence, qint64 now) const;
    std::optional<qint64> lastAlive(const Device& device, qint64 now) const;
    bool stale(const Device& device, qint64 now) const;
    bool due(const Device& device, qint64 now) const;
    void sweepPresence(qint64 now);
    // The listed device that gives its place to `newcomer` in a full list, or nothing when none may.
    std::optional<Device> displacedBy(const Device& newcomer, qint64 now) const;
    int keepRank(const Device& device, const QSet<QString>& busy) const;
    void forget(const Device& device);
    void noteHelloStart(const QString& endpoint);
    void dropSuspect(const QString& fingerprint);
    void armSuspectTimer();
    void publish(QList<Device> devices);
    QCoro::Task<void> heartbeatPass();
    void applyHeartbeatResult(const HeartbeatResult& result);
    QCoro::Task<void> recheckKnownDevices();
    QCoro::Task<HeartbeatResult> recheckJob(Device device);
    std::optional<Device> cachedDeviceCheck(const std::optional<Device>& device,
                                            const std::optional<QString>& fingerprint);

    Dependencies deps_;
    QHash<QString, qint64> lastSeenByIp_;
    QHash<QString, DevicePresence> presence_; // by fingerprint in lower case
    QSet<QString> suspects_;                  // fingerprints in lower case
    quint64 heartbeatInFlight_ = 0;           // id of the pass in flight, 0 when none
    quint64 nextPassId_ = 0;
    Completion heartbeatDone_; // the pass in flight ends
    std::optional<Recheck> recheckInFlight_;
    quint64 nextRecheckId_ = 0;
    std::optional<qint64> lastRefreshAt_;
    std::optional<qint64> lastSweepAt_;
    QTimer heartbeatTimer_;
    QTimer suspectTimer_;
    QHash<QString, std::shared_ptr<HelloFlight>> helloInFlight_;
    QHash<QString, qint64> lastHelloAt_;
    std::shared_ptr<BoundedJobPool<HeartbeatResult>> heartbeatPool_;
    std::shared_ptr<BoundedJobPool<HeartbeatResult>> recheckPool_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
