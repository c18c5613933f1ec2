#pragma once

#include "net/discovery/Device.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the running server tells about this device: the port it bound and the name it announces.
struct RunningServerInfo {
    int port = 0;
    QString alias;
};

// This installation as the screens and pairing show it: the first local address (else "-"), the
// running server's port and alias (else -1 and "-"), the identity's fingerprint, the device model
// of the device information, and the kind windows, which is how this desktop edition presents
// itself to peers.
Device describeThisDevice(const QStringList& localIps, const std::optional<RunningServerInfo>& server,
                          const QString& fingerprint, const std::optional<QString>& deviceModel);
