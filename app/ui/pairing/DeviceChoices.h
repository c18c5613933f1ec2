#pragma once

#include "net/pairing/FavoriteDevice.h"

#include <QVariantMap>

// A paired device as the pages show and edit it: id, fingerprint, alias, editedAlias, name, ip, port,
// deviceType (its name), the four permissions and hideDevice.
QVariantMap deviceMap(const FavoriteDevice& device);

// The user's choices from a page (name, permissions, hiding) onto a device; who the device is and
// where it is stay as they were. Keys left out keep their values.
FavoriteDevice withChoices(FavoriteDevice device, const QVariantMap& edited);
