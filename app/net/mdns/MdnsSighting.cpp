/*
 * Parses TXT strings into attributes and decides from them whether a resolved service is worth
 * verifying. A rejected service yields nothing, and an accepted one gets the key under which its
 * verifications are serialised.
 */
#include "net/mdns/MdnsSighting.h"

#include "core/ControlCharacters.h"
#include "net/discovery/RegisterDto.h"

#include <algorithm>

QMap<QString, QString> txtAttributes(const QList<QByteArray>& strings) {
    QMap<QString, QString> attributes;
    for (const QByteArray& string : strings) {
        // Only the first "=" splits, so "fp=ab=c" gives the key "fp" with the value "ab=c".
        const qsizetype equals = string.indexOf('=');
        if (equals < 0)
            attributes.insert(QString::fromUtf8(string), QString());
        else
            attributes.insert(QString::fromUtf8(string.left(equals)),
                              QString::fromUtf8(string.mid(equals + 1)));
    }
    return attributes;
}

std::optional<MdnsSighting> MdnsSighting::read(const MdnsSeenService& service,
                                               const QString& ownFingerprint) {
    MdnsSighting sighting;
    if (service.txt.contains(QStringLiteral("fp")))
        sighting.fingerprint = service.txt.value(QStringLiteral("fp"));
    if (sighting.fingerprint) {
        const QString& fingerprint = *sighting.fingerprint;
        if (fingerprint == ownFingerprint || fingerprint.size() > maxFingerprintLength ||
            std::any_of(fingerprint.begin(), fingerprint.end(),
                        [](QChar c) { return isControlCharacter(c.unicode()); }))
            return std::nullopt;
    }
    // A missing "v" reads as an empty string here and is accepted.
    const QString version = service.txt.value(QStringLiteral("v"));
    if (!version.isEmpty() && !version.startsWith(QLatin1Char('V')))
        return std::nullopt;
    // Lower case makes "AB12" and "ab12" share one verification, while the stored fingerprint
    // keeps its spelling.
    sighting.key = sighting.fingerprint && !sighting.fingerprint->isEmpty() ? sighting.fingerprint->toLower()
                                                                            : service.name;
    return sighting;
}
