#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <utility>

// What a restart of the server under a new name or port uses of the running program: the server and
// the nearby-device list. The screens' services give it; tests give a fake.
class ServerRestartServices {
public:
    virtual ~ServerRestartServices() = default;

    // Starts the server with this name and port; the name and port it runs with, or nothing when a
    // server was still running. Throws when it does not start.
    virtual QCoro::Task<std::optional<std::pair<QString, int>>> restartServerWith(QString alias,
                                                                                  int port) = 0;
    virtual void clearNearbyDevices() = 0;
};
