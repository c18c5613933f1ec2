/*
 * Restarts the server and stores the name and port it reports, while a shared flag tells the
 * suspended coroutine whether its object still exists.
 */
#include "ui/ServerRestart.h"

#include "core/SettingsNotifier.h"

ServerRestart::ServerRestart(SettingsNotifier& settings, ServerRestartServices& services)
    : settings_(settings)
    , services_(services) {}

ServerRestart::~ServerRestart() {
    *alive_ = false;
}

QCoro::Task<void> ServerRestart::restartAndAdopt(QString alias, int port) {
    // The coroutine's own share keeps the flag readable after the object is destroyed.
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<std::pair<QString, int>> running = co_await services_.restartServerWith(alias, port);
    if (!*alive)
        co_return;
    if (running) {
        settings_.setDeviceName(running->first);
        settings_.setPort(running->second);
    }
    services_.clearNearbyDevices();
}
