/*
 * Maps its four inputs to a Device: without a server both port and alias take their placeholders,
 * while an absent device model is passed on as absent.
 */
#include "net/identity/ThisDevice.h"

Device describeThisDevice(const QStringList& localIps, const std::optional<RunningServerInfo>& server,
                          const QString& fingerprint, const std::optional<QString>& deviceModel) {
    const QString none = QStringLiteral("-");
    return Device{localIps.isEmpty() ? none : localIps.first(),
                  server ? server->port : -1,
                  fingerprint,
                  server ? server->alias : none,
                  deviceModel,
                  DeviceType::windows};
}
