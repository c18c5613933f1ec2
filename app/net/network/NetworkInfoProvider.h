#pragma once

#include "core/Container.h"
#include "core/RunnerChannelProvider.h"
#include "net/network/NetworkInfoNotifier.h"

#include <QPointer>

// Asks the host program for this computer's interface addresses. A free coroutine, so that nothing
// it needs lives in a lambda that may be gone while it waits.
inline QCoro::Task<QCborValue> askHostForInterfaces(QPointer<MethodChannel> channel) {
    if (!channel)
        throw PlatformException(QStringLiteral("channel-closed"), QStringLiteral("The host channel is gone"));
    const QString method = QStringLiteral("getNetworkInterfaceAddresses");
    QCoro::Task<QCborValue> call = channel->invokeMethod(method);
    co_return co_await std::move(call);
}

// This computer's local addresses, read through the host and kept current by connectivity changes.
inline const Provider<NetworkInfoNotifier> networkInfoProvider{
    "networkInfoProvider", [](Container& container) {
        QPointer<MethodChannel> channel(&container.read(runnerChannelProvider));
        return std::make_shared<NetworkInfoNotifier>(
            NetworkInfoNotifier::systemSources([channel] { return askHostForInterfaces(channel); }));
    }};
