#pragma once

#include "ui/ServerRestartServices.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class SettingsNotifier;

// A restart of the server under a new name or port, as the Devices tab and the settings ask for it. The
// server may replace a name or port it cannot use, so the settings take on the name and port it runs
// with; the nearby devices, which knew this computer by the old ones, are forgotten. Belongs to one
// screen's model: once it is gone, a restart that ends stores and forgets nothing.
class ServerRestart {
public:
    ServerRestart(SettingsNotifier& settings, ServerRestartServices& services);
    ~ServerRestart();
    ServerRestart(const ServerRestart&) = delete;
    ServerRestart& operator=(const ServerRestart&) = delete;

    // Throws when the server does not start; the settings keep what was stored before.
    QCoro::Task<void> restartAndAdopt(QString alias, int port);

private:
    SettingsNotifier& settings_;
    ServerRestartServices& services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
