#pragma once

#include "core/SettingsState.h"
#include "net/pairing/FavoriteDevice.h"

#include <QList>
#include <QStringList>
#include <optional>

// What the scans read of this installation: its settings, its server, its paired devices and the
// local addresses whose subnets a smart scan may probe.
class ScanContext {
public:
    virtual ~ScanContext() = default;

    virtual SettingsState settings() const = 0;
    // The running server's port; none while no server runs.
    virtual std::optional<int> serverPort() const = 0;
    virtual QList<FavoriteDevice> favourites() const = 0;
    virtual QStringList legacyScanAddresses() const = 0;
};
