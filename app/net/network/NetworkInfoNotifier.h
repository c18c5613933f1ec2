#pragma once

#include "core/Notifier.h"
#include "net/network/LocalInterfaceAddress.h"
#include "net/network/NetworkState.h"

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QTimer>
#include <functional>
#include <optional>

// Knows this computer's private IPv4 addresses: read at start, on waking and 400 ms after the last of
// a burst of connectivity changes. Publishes only when the ordered list changes (and always the first
// time). Refreshes may overlap; a result is published only if no later refresh has published already.
class NetworkInfoNotifier : public Notifier<NetworkState> {
public:
    struct Sources {
        // The host's getNetworkInterfaceAddresses; throws when the call fails.
        std::function<QCoro::Task<QCborValue>()> hostInterfaces;
        // The system's list, used when the host's answer fails or is malformed.
        std::function<QList<LocalInterfaceAddress>()> systemInterfaces;
        // The Wi-Fi IPv4 address, if any; may throw.
        std::function<std::optional<QString>()> wifiAddress;
        // Subscribes the given callback to connectivity changes (once, for the notifier's lifetime).
        std::function<void(QObject* context, std::function<void()> changed)> watchConnectivity;
        int debounceMs = 400;
    };

    // Sources that read the system (getifaddrs through Qt, the kernel's interface notifications) around
    // the host call.
    static Sources systemSources(std::function<QCoro::Task<QCborValue>()> hostInterfaces);

    explicit NetworkInfoNotifier(Sources sources, QObject* parent = nullptr);

    // Starts the connectivity watch (first time only) and refreshes.
    QCoro::Task<void> watch();
    // Reads the interfaces and makes the result the state unless a later refresh has published.
    QCoro::Task<void> refresh();

    const QStringList& legacyScanAddresses() const { return legacyScanAddresses_; }

private:
    QCoro::Task<QList<LocalInterfaceAddress>> listInterfaceAddresses();

    Sources sources_;
    QStringList legacyScanAddresses_;
    bool watching_ = false;
    QTimer debounce_;
    quint64 started_ = 0;   // refreshes begun
    quint64 published_ = 0; // the newest refresh whose result is the state
};
