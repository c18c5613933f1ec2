/*
 * Converts between dotted text and 32-bit numbers with the first octet in the highest byte, so
 * numeric order is address order and a /24 is a simple mask. The host check and the subnet
 * grouping both build on ipv4ToInt and treat text it rejects as no address.
 */
#include "net/network/Ipv4Address.h"

#include <QSet>

std::optional<quint32> ipv4ToInt(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString& part : parts) {
        // Three digits at most keep the octet at 999 or less, so the sum below cannot overflow
        // before the 255 check.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        uint octet = 0;
        for (const QChar digit : part) {
            if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
                return std::nullopt;
            // Leading zeros are read as decimal: "010" is 10.
            octet = octet * 10 + uint(digit.unicode() - '0');
        }
        if (octet > 255)
            return std::nullopt;
        address = (address << 8) | octet;
    }
    return address;
}

QString intToIpv4(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

bool isScannableHost(quint32 address) {
    const quint32 last = address & 0xff;
    return last != 0 && last != 255;
}

bool isScannableHost(const QString& text) {
    const std::optional<quint32> address = ipv4ToInt(text);
    return address && isScannableHost(*address);
}

QStringList subnetRepresentatives(const QStringList& addresses) {
    QSet<quint32> subnets;
    QStringList representatives;
    for (const QString& text : addresses) {
        const std::optional<quint32> address = ipv4ToInt(text);
        if (!address)
            continue;
        const quint32 subnet = *address & 0xffffff00u;
        if (subnets.contains(subnet))
            continue;
        subnets.insert(subnet);
        representatives.append(text);
    }
    return representatives;
}
