#pragma once

#include "core/DeviceType.h"
#include "net/discovery/RegisterDto.h"

#include <QString>
#include <optional>

// A peer as the nearby-device list, the pairing client and the session engine know it.
struct Device {
    QString ip;
    int port = 0;
    QString fingerprint;
    QString alias;
    std::optional<QString> deviceModel;
    DeviceType deviceType = DeviceType::unknown;

    friend bool operator==(const Device&, const Device&) = default;

    // The device that sent `dto`, reached at (or speaking from) ip and port: the announced port wins
    // when it is a valid port.
    static Device fromRegisterDto(const RegisterDto& dto, const QString& ip, int port);
};

inline Device deviceFromRegisterDto(const RegisterDto& dto, const QString& ip, int port) {
    return Device::fromRegisterDto(dto, ip, port);
}
