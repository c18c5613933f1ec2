#pragma once

#include "net/discovery/Device.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The two discovery requests the nearby list sends to a peer; both give nothing for every failure.
class DeviceRequests {
public:
    virtual ~DeviceRequests() = default;

    // The info probe (GET info), announcing this device when asked.
    virtual QCoro::Task<std::optional<Device>> fetchDeviceInfo(bool announce, QString ip, int port,
                                                               std::optional<QString> fingerprint) = 0;
    virtual QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> fingerprint, QString ip,
                                                         int port) = 0;
};
