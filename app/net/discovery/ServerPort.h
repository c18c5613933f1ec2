#pragma once

#include <QtGlobal>

// Whether a peer's port can reach a server: 1 to 65535. A peer whose server is stopped says -1.
constexpr bool isServerPort(qint64 port) {
    return port >= 1 && port <= 65535;
}
