#include "net/discovery/Device.h"

Device Device::fromRegisterDto(const RegisterDto& dto, const QString& ip, int port) {
    const bool announcedValid = dto.port && *dto.port >= 1 && *dto.port <= 65535;
    return Device{ip,
                  announcedValid ? int(*dto.port) : port,
                  dto.fingerprint,
                  dto.alias,
                  dto.deviceModel,
                  dto.deviceType.value_or(DeviceType::unknown)};
}
