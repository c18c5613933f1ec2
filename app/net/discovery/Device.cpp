/*
 * Turns a received self-description into a Device. A missing or invalid announced port, such as
 * -1, gives way to the caller's port.
 */
#include "net/discovery/Device.h"

#include "net/discovery/ServerPort.h"

Device Device::fromRegisterDto(const RegisterDto& dto, const QString& ip, int port) {
    const bool announcedValid = dto.port && isServerPort(*dto.port);
    return Device{ip,
                  announcedValid ? int(*dto.port) : port,
                  dto.fingerprint,
                  dto.alias,
                  dto.deviceModel,
                  dto.deviceType.value_or(DeviceType::unknown)};
}
