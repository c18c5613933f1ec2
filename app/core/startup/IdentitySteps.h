#pragma once

#include "core/startup/GeneratedIdentity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class PreferencesStore;

// What the first start needs of the device identity, handed in by the start-up (the identity is
// built above the core).
struct IdentitySteps {
    std::function<QCoro::Task<GeneratedIdentity>()> generate;
    // The private key's body in the sealed form that may be stored.
    std::function<QString(const QString& privateKey)> seal;
    // The computer's name, or "My Device".
    std::function<QString()> defaultDeviceName;
    // Why a stored identity whose three entries are all present cannot be used (its key does not
    // unseal, its certificate or key does not load), or nothing when it can; a new identity replaces
    // one that cannot. Unset: every complete identity is used.
    std::function<std::optional<QString>(const PreferencesStore& preferences)> unusable;
};
