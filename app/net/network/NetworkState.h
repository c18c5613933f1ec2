#pragma once

#include <QStringList>

// The private IPv4 addresses of this computer, in the order peers should try them.
struct NetworkState {
    QStringList localIps;
    bool initialized = false;

    friend bool operator==(const NetworkState&, const NetworkState&) = default;
};
