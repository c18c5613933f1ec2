/*
 * Turns network state changes into refresh requests on the scan trigger, from construction until
 * the destructor cuts the connection.
 */
#include "net/scan/NetworkChangeRefresh.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "net/network/NetworkInfoNotifier.h"
#include "net/scan/ScanTrigger.h"

namespace {

// Nobody awaits this task, so a standard exception has to be caught here to reach the log.
QCoro::Task<void> refreshAfterNetworkChange(ScanTrigger* trigger) {
    try {
        co_await trigger->requestNetworkRefresh();
    } catch (const std::exception& error) {
        qCWarning(logNetwork).noquote()
            << withError(QStringLiteral("Discovery restart after a network change failed"),
                         QString::fromUtf8(error.what()));
    }
}

} // namespace

NetworkChangeRefresh::NetworkChangeRefresh(NetworkInfoNotifier& network, ScanTrigger& trigger) {
    ScanTrigger* target = &trigger;
    // The lambda holds a bare pointer to the trigger and the connection's context is the notifier,
    // so only `watch_` ends it in time.
    watch_ = QObject::connect(&network, &NotifierBase::changed, &network,
                              [target] { refreshAfterNetworkChange(target); });
    if (network.state().initialized)
        refreshAfterNetworkChange(target);
}

// The network notifier outlives the trigger: its signal lets go first.
NetworkChangeRefresh::~NetworkChangeRefresh() {
    QObject::disconnect(watch_);
}
