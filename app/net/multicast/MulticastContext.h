#pragma once

#include "core/SettingsState.h"

#include <QString>
#include <optional>

// What multicast reads of this installation: the settings (group and ports), its own certificate's
// fingerprint and its server.
class MulticastContext {
public:
    virtual ~MulticastContext() = default;

    virtual SettingsState settings() const = 0;
    virtual QString ownFingerprint() const = 0;
    // The running server's port; none while no server runs.
    virtual std::optional<int> serverPort() const = 0;
};
