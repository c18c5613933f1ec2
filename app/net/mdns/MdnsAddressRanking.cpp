/*
 * Scores a peer's addresses by their closeness to the local ones and sorts them by it. Addresses
 * are compared as 32-bit numbers with the first octet on top, so dropping the low 8 or 16 bits
 * compares /24 or /16 networks.
 */
#include "net/mdns/MdnsAddressRanking.h"

#include "net/mdns/MdnsAdvertisement.h"

#include <algorithm>

namespace {

bool inNetwork(quint32 ip, quint32 network, int prefix) {
    // A shift by 32 would be undefined, hence the case for 0; a prefix of 12 gives the mask
    // 0xFFF00000.
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return (ip & mask) == network;
}

std::optional<int> firstLocalSharing(quint32 ip, const QStringList& localIps, int shift) {
    for (qsizetype j = 0; j < localIps.size(); ++j) {
        const std::optional<quint32> local = parseIpv4Literal(localIps[j]);
        if (local && (*local >> shift) == (ip >> shift))
            return int(j);
    }
    return std::nullopt;
}

} // namespace

int scoreAddress(const QString& ip, const QStringList& localIps, const std::optional<QString>& knownIp) {
    if (knownIp && ip == *knownIp)
        return 1000;
    const std::optional<quint32> value = parseIpv4Literal(ip);
    if (!value)
        return 0;
    if (const std::optional<int> j = firstLocalSharing(*value, localIps, 8))
        return 900 - *j;
    if (const std::optional<int> j = firstLocalSharing(*value, localIps, 16))
        return 700 - *j;
    if (inNetwork(*value, 0x0A000000, 8) || inNetwork(*value, 0xAC100000, 12) ||
        inNetwork(*value, 0xC0A80000, 16))
        return 300;
    if (inNetwork(*value, 0xA9FE0000, 16))
        return 100;
    return 0;
}

QStringList rankAddresses(const MdnsSeenService& service, const QStringList& localIps,
                          const std::optional<QString>& knownIp) {
    QStringList texts;
    // Without an "ip4" entry the split gives one empty piece, which the literal test below drops.
    for (const QString& piece : service.txt.value(QStringLiteral("ip4")).split(QLatin1Char(',')))
        texts.append(piece.trimmed());
    texts.append(service.hostAddresses);
    QStringList candidates;
    for (const QString& text : texts)
        if (parseIpv4Literal(text) && !candidates.contains(text))
            candidates.append(text);
    std::stable_sort(candidates.begin(), candidates.end(), [&](const QString& a, const QString& b) {
        return scoreAddress(a, localIps, knownIp) > scoreAddress(b, localIps, knownIp);
    });
    return candidates;
}
