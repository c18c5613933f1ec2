#pragma once

#include "core/async/Completion.h"
#include "net/scan/ScanContext.h"
#include "net/scan/ScanMdns.h"
#include "net/scan/ScanMulticast.h"
#include "net/scan/ScanNearbyList.h"
#include "net/scan/ScanProbes.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The one handle through which start-up, the screens and the lifecycle handlers start searching for
// other installations: the quick scan (re-check what is known), the smart scan (the full pass) and the
// network refresh that restarts mDNS and multicast after the local network changed.
class ScanTrigger {
public:
    struct Dependencies {
        ScanContext& context;
        ScanNearbyList& nearby;
        ScanProbes& probes;
        ScanMulticast& multicast;
        ScanMdns& mdns;
        // A line of the network log the user reads.
        std::function<void(const QString&)> addLog;
        // How long the smart scan lets passive answers arrive before its active probes.
        std::chrono::milliseconds passiveAnswersPause{750};
    };

    // The subnet scans of one smart scan together keep about this many probes in flight.
    static constexpr int subnetProbeBudget = 256;

    explicit ScanTrigger(Dependencies deps);
    ~ScanTrigger();
    ScanTrigger(const ScanTrigger&) = delete;
    ScanTrigger& operator=(const ScanTrigger&) = delete;

    // Re-checks the known devices (and with force the paired ones) and announces this device. Does
    // nothing without a running server or while a smart scan runs. Failures end in a log line.
    QCoro::Task<void> quickScan(bool force = false);
    // The full pass: re-check (not at start-up), mDNS browse, a burst announcement, a pause for passive
    // answers, the paired devices, then the configured range or (not at start-up) every local /24.
    // Does nothing without a running server or while another smart scan runs. Failures end in a log line.
    QCoro::Task<void> smartScan(bool startup = false, bool force = false);
    // The scan controls of the screens: a forced smart scan.
    QCoro::Task<void> triggerSmartScan();
    // Starts the network refresh or joins the one running; requests arriving during a pass are folded
    // into one more pass. Completes when no request is left; fails only when the last pass failed.
    QCoro::Task<void> requestNetworkRefresh();

    // The pool size of each of `subnets` subnet scans run at once: a share of the budget, at most as
    // many as any scan runs at once.
    static int subnetPoolSize(int subnets);

private:
    QCoro::Task<void> smartScanSteps(bool startup, bool force);
    QCoro::Task<void> runNetworkRefresh(Completion done);
    QCoro::Task<void> refreshPass();

    Dependencies deps_;
    quint64 refreshRequests_ = 0;
    std::optional<Completion> refreshRunning_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
