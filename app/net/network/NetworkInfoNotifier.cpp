/*
 * Keeps the list of local addresses current. watch() subscribes to connectivity changes, which
 * restart a timer, and its timeout runs refresh(). A refresh reads the Wi-Fi address, waits for
 * the host's interface list or falls back to the system's, and publishes the ordered result. Since
 * refreshes can overlap at that wait, each takes a number at its start and compares it with the
 * newest published one.
 */
#include "net/network/NetworkInfoNotifier.h"

#include "core/ConsoleLog.h"
#include "net/Loggers.h"
#include "net/network/InterfaceChanges.h"
#include "net/network/LocalInterfaces.h"

#include <QPointer>

NetworkInfoNotifier::Sources
NetworkInfoNotifier::systemSources(std::function<QCoro::Task<QCborValue>()> hostInterfaces) {
    Sources sources;
    sources.hostInterfaces = std::move(hostInterfaces);
    sources.systemInterfaces = &LocalInterfaces::systemList;
    sources.wifiAddress = &LocalInterfaces::wifiAddress;
    sources.watchConnectivity = [](QObject* context, std::function<void()> changed) {
        InterfaceChanges::watch(context, std::move(changed));
    };
    return sources;
}

NetworkInfoNotifier::NetworkInfoNotifier(Sources sources, QObject* parent)
    : Notifier(NetworkState{}, parent)
    , sources_(std::move(sources)) {
    // Each start() resets the countdown, so a burst of changes leads to one refresh after it goes
    // quiet.
    debounce_.setSingleShot(true);
    debounce_.setInterval(sources_.debounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { refresh(); });
}

QCoro::Task<void> NetworkInfoNotifier::watch() {
    if (!watching_) {
        watching_ = true;
        if (sources_.watchConnectivity)
            sources_.watchConnectivity(this, [this] { debounce_.start(); });
    }
    co_await refresh();
}

// A failed call and a malformed answer both leave fromHost empty and lead to the system list. An
// empty but valid host list is returned as it is. An exception from the system list passes on to
// refresh(), which logs it.
QCoro::Task<QList<LocalInterfaceAddress>> NetworkInfoNotifier::listInterfaceAddresses() {
    std::optional<QList<LocalInterfaceAddress>> fromHost;
    try {
        fromHost = LocalInterfaces::fromHostAnswer(co_await sources_.hostInterfaces());
    } catch (const std::exception& error) {
        qCDebug(logNetworkInfo).noquote()
            << withError(QStringLiteral("Host interface list unavailable"), QString::fromUtf8(error.what()));
    }
    if (fromHost)
        co_return *fromHost;
    co_return sources_.systemInterfaces();
}

QCoro::Task<void> NetworkInfoNotifier::refresh() {
    // The number is taken before the wait so that it reflects the order of starting, not of
    // finishing.
    const quint64 mine = ++started_;
    QPointer<NetworkInfoNotifier> alive(this);

    std::optional<QString> wifi;
    try {
        wifi = sources_.wifiAddress();
    } catch (const std::exception& error) {
        qCWarning(logNetworkInfo).noquote()
            << withError(QStringLiteral("Failed to get wifi IP"), QString::fromUtf8(error.what()));
    }
    // Ordering would add this address to the published list without checking it, so a non-private
    // one is dropped first.
    if (wifi && !isPrivateIpv4(*wifi))
        wifi.reset();

    QList<LocalInterfaceAddress> addresses;
    try {
        addresses = co_await listInterfaceAddresses();
    } catch (const std::exception& error) {
        qCInfo(logNetworkInfo).noquote()
            << withError(QStringLiteral("Failed to get network interfaces"), QString::fromUtf8(error.what()));
    }
    // The notifier may be destroyed during the wait, so this check comes before the members below
    // are touched.
    if (!alive)
        co_return;
    // A refresh that began before the one already published would put an older view back.
    if (mine < published_)
        co_return;
    // If refresh 2 finishes before refresh 1, this holds 2 and refresh 1 is dropped; if 1 finishes
    // first, both are applied in turn.
    published_ = mine;

    const LocalInterfaces::Reading reading = LocalInterfaces::readNetworkInterfaces(addresses, wifi);
    // Set before the comparison below, because the scan list can change while localIps stays the
    // same; listeners are not notified of that.
    legacyScanAddresses_ = reading.legacy;
    qCInfo(logNetworkInfo).noquote() << QStringLiteral("Network state: [%1], legacy scan: [%2]")
                                            .arg(reading.localIps.join(QStringLiteral(", ")),
                                                 reading.legacy.join(QStringLiteral(", ")));
    // The first result is published even when empty, since it turns initialized to true.
    if (state().initialized && state().localIps == reading.localIps)
        co_return;
    setState(NetworkState{reading.localIps, true});
}
