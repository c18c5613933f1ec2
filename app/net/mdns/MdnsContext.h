#pragma once

#include "core/SettingsState.h"

#include <QString>
#include <QStringList>

// What mDNS reads of this installation: the settings (the advertised name), its own certificate's
// fingerprint and its local addresses.
class MdnsContext {
public:
    virtual ~MdnsContext() = default;

    virtual SettingsState settings() const = 0;
    virtual QString ownFingerprint() const = 0;
    // The local addresses in their published order.
    virtual QStringList localIps() const = 0;
};
