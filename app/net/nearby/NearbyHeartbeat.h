#pragma once

#include "core/async/Completion.h"
#include "net/discovery/Device.h"
#include "net/nearby/BoundedJobPool.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class DeviceRequests;
class NearbyContext;
class NearbyDevicesNotifier;
class NearbyPresence;

// Keeps the nearby list honest by asking its devices whether they are still there, with the info probe:
// every 15 s a pass over the devices that are due (suspects first, a bounded batch), 2 s after a device
// became a suspect, and all devices at once on a re-check of the known devices. Devices in a webcam
// session are never checked. A pass and a re-check never run together. Those that answer are listed
// again; those that fail too often are removed. Part of the nearby list, on the UI thread.
class NearbyHeartbeat {
public:
    struct Dependencies {
        NearbyDevicesNotifier& list;
        NearbyPresence& presence;
        DeviceRequests& requests;
        NearbyContext& context;
        std::function<void(const QString&)> addLog;
        // Milliseconds on a monotonic clock.
        std::function<qint64()> clock;
        int checksPerPass = 8;
    };

    static constexpr int heartbeatPeriodMs = 15'000;
    static constexpr int suspectDelayMs = 2'000;
    // An unforced re-check of the known devices is skipped within this time after the last one.
    static constexpr qint64 recheckThrottleMs = 20'000;

    explicit NearbyHeartbeat(Dependencies deps);
    ~NearbyHeartbeat();
    NearbyHeartbeat(const NearbyHeartbeat&) = delete;
    NearbyHeartbeat& operator=(const NearbyHeartbeat&) = delete;

    // Starts a pass unless one is in flight; either way arms the suspect timer when a suspect waits.
    void runHeartbeats();
    // Probes every listed device that is not in a webcam session and drops those that do not answer.
    // One runs at a time (a second call waits for it); it waits for a pass in flight, and unless forced
    // it does nothing within 20 s of the last one.
    QCoro::Task<void> refreshKnownDevices(bool force);

    // A suspect is checked before all others, and soon.
    void addSuspect(const QString& fingerprint);
    void dropSuspect(const QString& fingerprint);
    void clearSuspects();

    bool suspectTimerArmed() const { return suspectTimer_.isActive(); }
    bool passInFlight() const { return passInFlight_ != 0; }
    bool recheckInFlight() const { return recheckInFlight_.has_value(); }

private:
    struct CheckResult {
        Device device;
        std::optional<Device> answer;
    };
    // The re-check of known devices in flight.
    struct Recheck {
        quint64 id = 0;
        Completion done;
    };

    qint64 now() const { return deps_.clock(); }
    void armSuspectTimer();
    // The devices a pass checks: the suspects first, then those due, at most `checksPerPass`.
    QList<Device> passBatch(qint64 at) const;
    QCoro::Task<void> heartbeatPass();
    QCoro::Task<CheckResult> passCheck(Device device, qint64 batchAt);
    void applyPassResult(const CheckResult& result);
    QCoro::Task<void> recheckKnownDevices();
    QCoro::Task<CheckResult> recheckJob(Device device);

    Dependencies deps_;
    QSet<QString> suspects_;   // fingerprints in lower case
    quint64 passInFlight_ = 0; // id of the pass in flight, 0 when none
    quint64 nextPassId_ = 0;
    Completion passDone_; // the pass in flight ends
    std::optional<Recheck> recheckInFlight_;
    quint64 nextRecheckId_ = 0;
    std::optional<qint64> lastRefreshAt_;
    QTimer heartbeatTimer_;
    QTimer suspectTimer_;
    std::shared_ptr<BoundedJobPool<CheckResult>> passPool_;
    std::shared_ptr<BoundedJobPool<CheckResult>> recheckPool_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
