#pragma once

#include "net/mdns/MdnsSeenService.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The TXT attributes of a resolved service from its TXT strings as received, as Avahi splits them:
// before the first "=" the key, after it the value (none without "="); a later string of the same key
// replaces an earlier one.
QMap<QString, QString> txtAttributes(const QList<QByteArray>& strings);

// What a resolved service of our type tells before it is verified.
struct MdnsSighting {
    std::optional<QString> fingerprint; // its "fp" attribute
    // Verifications run one at a time per key: the fingerprint in lower case, else the service's name.
    QString key;

    // Nothing for this device's own service (its "fp" is exactly `ownFingerprint`), for one whose "v"
    // is there, not empty and does not begin with "V", and for a "fp" that no device has (longer than
    // a fingerprint may be, or holding control characters).
    static std::optional<MdnsSighting> read(const MdnsSeenService& service, const QString& ownFingerprint);
};
