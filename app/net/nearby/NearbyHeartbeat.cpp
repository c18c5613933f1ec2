/*
 * Checks listed devices by requesting their info and feeds the outcome back into the list. Two
 * paths share the single-device check: the periodic pass, which takes a small batch and can
 * forgive a miss, and the full re-check, which removes a device on its first miss. Ids and
 * completions record which of the two is running, so that one waits for or skips the other. Since
 * coroutines can resume after this object is destroyed, they hold a copy of the shared alive flag
 * and test it before touching members.
 */
#include "net/nearby/NearbyHeartbeat.h"

#include "net/Loggers.h"
#include "net/nearby/DeviceRequests.h"
#include "net/nearby/HelloFlight.h"
#include "net/nearby/NearbyContext.h"
#include "net/nearby/NearbyDevicesNotifier.h"
#include "net/nearby/NearbyPresence.h"

#include <QCoroSignal>

namespace {

QString key(const QString& fingerprint) {
    return fingerprint.toLower();
}

} // namespace

// Each timer is also the context object of its own connection, so the lambdas holding this cannot
// run once the timer is gone. The suspect timer is only set up here; it starts when a listed
// suspect is waiting.
NearbyHeartbeat::NearbyHeartbeat(Dependencies deps)
    : deps_(std::move(deps)) {
    heartbeatTimer_.setInterval(heartbeatPeriodMs);
    QObject::connect(&heartbeatTimer_, &QTimer::timeout, &heartbeatTimer_, [this] { runHeartbeats(); });
    heartbeatTimer_.start();
    suspectTimer_.setSingleShot(true);
    suspectTimer_.setInterval(suspectDelayMs);
    QObject::connect(&suspectTimer_, &QTimer::timeout, &suspectTimer_, [this] { runHeartbeats(); });
}

NearbyHeartbeat::~NearbyHeartbeat() {
    *alive_ = false;
    if (passPool_)
        passPool_->cancel();
    if (recheckPool_)
        recheckPool_->cancel();
}

// This only records the suspect; the caller has to run the heartbeats to get a pass or the timer
// started.
void NearbyHeartbeat::addSuspect(const QString& fingerprint) {
    suspects_.insert(key(fingerprint));
}

void NearbyHeartbeat::dropSuspect(const QString& fingerprint) {
    suspects_.remove(key(fingerprint));
    if (suspects_.isEmpty())
        suspectTimer_.stop();
}

void NearbyHeartbeat::clearSuspects() {
    suspects_.clear();
    suspectTimer_.stop();
}

void NearbyHeartbeat::runHeartbeats() {
    // The id and a fresh completion are set before the coroutine starts, because it runs at once
    // up to its first suspension and may even finish within this call. Ids start at 1, which
    // leaves 0 free to mean no pass.
    if (passInFlight_ == 0) {
        const quint64 pass = ++nextPassId_;
        passInFlight_ = pass;
        passDone_ = Completion();
        // The lambda captures nothing and takes all it needs as parameters: those are copied into
        // the coroutine frame, while captures would die with the temporary lambda at the end of
        // this statement.
        [](NearbyHeartbeat* self, quint64 pass, std::shared_ptr<bool> alive,
           Completion done) -> QCoro::Task<void> {
            co_await self->heartbeatPass();
            if (*alive) {
                if (self->passInFlight_ == pass)
                    self->passInFlight_ = 0;
                self->armSuspectTimer();
            }
            // Completed outside the alive test and through the frame's own copy, so a refresh
            // waiting for this pass is released even when the heartbeat is gone.
            done.complete();
        }(this, pass, alive_, passDone_);
        return;
    }
    armSuspectTimer();
}

void NearbyHeartbeat::armSuspectTimer() {
    // A running timer is left alone; restarting it on each call could put the check off again and
    // again.
    if (suspectTimer_.isActive())
        return;
    const QSet<QString> busy = deps_.context.busyFingerprints();
    for (const Device& device : deps_.list.state().devices) {
        const QString fingerprint = key(device.fingerprint);
        // A suspect that is no longer listed or is in a session does not arm the timer, as a pass
        // would not check it.
        if (!busy.contains(fingerprint) && suspects_.contains(fingerprint)) {
            suspectTimer_.start();
            return;
        }
    }
}

// Suspects are taken whether due or not, and the remaining places go to due devices in list order.
// With a limit of 8, 3 suspects and 6 due devices, the batch holds the 3 suspects and the first 5
// due ones. With 10 suspects, 8 are taken and 2 wait for a later pass.
QList<Device> NearbyHeartbeat::passBatch(qint64 at) const {
    const QSet<QString> busy = deps_.context.busyFingerprints();
    const int limit = deps_.checksPerPass;
    QList<Device> batch;
    QList<Device> rest;
    for (const Device& device : deps_.list.state().devices) {
        if (busy.contains(key(device.fingerprint)))
            continue;
        if (suspects_.contains(key(device.fingerprint)) && batch.size() < limit)
            batch.append(device);
        else
            rest.append(device);
    }
    for (const Device& device : std::as_const(rest)) {
        if (batch.size() >= limit)
            break;
        if (deps_.presence.due(device, at))
            batch.append(device);
    }
    return batch;
}

QCoro::Task<void> NearbyHeartbeat::heartbeatPass() {
    // While any of these holds, the pass does not expire devices either, so entries do not vanish
    // when no check could confirm them.
    if (!deps_.list.state().discoverable || deps_.list.state().scanningNow || recheckInFlight_ ||
        !deps_.context.serverRunning())
        co_return;
    deps_.list.expireStaleDevices();
    if (deps_.list.state().devices.isEmpty())
        co_return;
    // One time serves the whole batch, so all its devices are judged due and marked as checked at
    // the same moment.
    const qint64 at = now();
    const QList<Device> batch = passBatch(at);
    if (batch.isEmpty())
        co_return;

    std::deque<BoundedJobPool<CheckResult>::Job> jobs;
    for (const Device& device : batch)
        jobs.push_back([this, device, at] { return passCheck(device, at); });
    HelloFlight passDone; // finished when the pool closes
    passPool_ = BoundedJobPool<CheckResult>::start(
        std::move(jobs), deps_.checksPerPass,
        [this](CheckResult result) {
            if (deps_.list.state().discoverable)
                applyPassResult(result);
        },
        [&passDone] {
            passDone.done = true;
            Q_EMIT passDone.finished();
        });
    const std::shared_ptr<bool> alive = alive_;
    // The pool may have closed before this point; the signal would then already have been sent,
    // and waiting for it would never end.
    if (!passDone.done)
        co_await qCoro(&passDone, &HelloFlight::finished);
    if (*alive)
        passPool_.reset();
}

QCoro::Task<NearbyHeartbeat::CheckResult> NearbyHeartbeat::passCheck(Device device, qint64 batchAt) {
    // Stamped when the check starts, not when the answer comes, so a slow device does not shift
    // its next check.
    deps_.presence.record(device.fingerprint).lastCheckAt = batchAt;
    co_return co_await recheckJob(std::move(device));
}

void NearbyHeartbeat::applyPassResult(const CheckResult& result) {
    const Device& device = result.device;
    DevicePresence& record = deps_.presence.record(device.fingerprint);
    if (result.answer) {
        deps_.list.upsertNearbyDevice(*result.answer);
        return;
    }
    const int failed = ++record.failedChecks;
    const qint64 at = now();
    // A recent sighting buys one extra miss: the first failure gives 1 < 2 and the device stays,
    // the second removes it. Without such a sighting the first failure is enough, and a stale
    // device is removed whatever the count.
    const int threshold = deps_.presence.recentSighting(record, at) ? 2 : 1;
    if (failed < threshold && !deps_.presence.stale(device, at))
        return;
    deps_.addLog(QStringLiteral("[TCP] Removed %1, %2 after %3 failed heartbeat checks")
                     .arg(device.alias, device.ip)
                     .arg(failed));
    deps_.list.removeNearbyDevice(device.ip);
}

QCoro::Task<void> NearbyHeartbeat::refreshKnownDevices(bool force) {
    const std::shared_ptr<bool> alive = alive_;
    // The loop exists because the state can change during a wait. If two callers wait for the same
    // pass, the first to resume starts the re-check, and the second comes round, finds it in
    // flight and joins it.
    while (deps_.list.state().discoverable) {
        if (recheckInFlight_) {
            // Copied out because the member is reset before the completion fires. Nothing of this
            // object is read after the wait, so no alive test is needed.
            const Completion running = recheckInFlight_->done;
            co_await running.wait();
            co_return;
        }
        if (passInFlight_ != 0) {
            const Completion pass = passDone_;
            co_await pass.wait();
            if (!*alive)
                co_return;
            continue;
        }
        // Measured from the end of the last re-check: 15,000 ms after it an unforced call returns,
        // at 20,000 ms it runs.
        if (!force && lastRefreshAt_ && now() - *lastRefreshAt_ < recheckThrottleMs)
            co_return;

        const Recheck mine{++nextRecheckId_, Completion()};
        recheckInFlight_ = mine;
        // The exception is held back so that the bookkeeping below runs on failure too; otherwise
        // the in-flight mark would stay set and block later passes and re-checks.
        std::exception_ptr failure;
        try {
            co_await recheckKnownDevices();
        } catch (...) {
            failure = std::current_exception();
        }
        if (*alive) {
            // Set after a failure as well, so a failed re-check also throttles the next unforced
            // one.
            lastRefreshAt_ = now();
            // Reset before the completion is fired below, so a caller resumed by it no longer
            // finds this re-check in flight.
            if (recheckInFlight_ && recheckInFlight_->id == mine.id)
                recheckInFlight_.reset();
        }
        Completion done = mine.done;
        if (failure) {
            done.fail(failure);
            std::rethrow_exception(failure);
        }
        done.complete();
        co_return;
    }
}

QCoro::Task<void> NearbyHeartbeat::recheckKnownDevices() {
    if (!deps_.list.state().discoverable)
        co_return;
    deps_.list.expireStaleDevices();
    // Read after the expiry, so the jobs cover only devices that are still listed and not in a
    // session.
    const QSet<QString> busy = deps_.context.busyFingerprints();
    std::deque<BoundedJobPool<CheckResult>::Job> jobs;
    for (const Device& device : deps_.list.state().devices)
        if (!busy.contains(key(device.fingerprint)))
            jobs.push_back([this, device] { return recheckJob(device); });
    if (jobs.empty())
        co_return;

    const std::shared_ptr<bool> alive = alive_;
    Completion done;
    recheckPool_ = BoundedJobPool<CheckResult>::start(
        std::move(jobs), NearbyDevicesNotifier::probesAtOnce,
        [this](CheckResult result) {
            // Once discovery is off, no late answer changes the list.
            if (!deps_.list.state().discoverable)
                return;
            if (result.answer)
                deps_.list.upsertNearbyDevice(*result.answer);
            else
                deps_.list.removeNearbyDevice(result.device.ip);
        },
        [done]() mutable { done.complete(); });
    co_await done.wait();
    if (*alive)
        recheckPool_.reset();
}

QCoro::Task<NearbyHeartbeat::CheckResult> NearbyHeartbeat::recheckJob(Device device) {
    // A job may start long after it was queued, so discoverability is tested again here to spare
    // the request.
    if (!deps_.list.state().discoverable)
        co_return CheckResult{device, std::nullopt};
    qCDebug(logNearbyDevices).noquote() << "Checking" << device.ip;
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> expected = device.fingerprint;
    std::optional<Device> answer =
        co_await deps_.requests.fetchDeviceInfo(false, device.ip, device.port, expected);
    // The flag is tested first because deps_ must not be read once the object is gone. A dropped
    // answer looks like a miss, which is why the callers test discoverability before they act on a
    // result.
    if (!*alive || !deps_.list.state().discoverable)
        answer.reset();
    co_return CheckResult{device, std::move(answer)};
}
