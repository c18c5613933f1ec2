/*
 * Formats an interface address for log lines and decides by its first two octets whether an IPv4
 * address is private.
 */
#include "net/network/LocalInterfaceAddress.h"

#include <QHostAddress>

QString LocalInterfaceAddress::toString() const {
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return address + u'/' + (prefixLength ? QString::number(*prefixLength) : QStringLiteral("null")) +
           QStringLiteral(" (") + interfaceName + QStringLiteral(" #") + QString::number(interfaceIndex) +
           QStringLiteral(", up: ") + flag(isUp) + QStringLiteral(", preferred: ") + flag(isPreferred) + u')';
}

bool isPrivateIpv4(const QString& address) {
    QHostAddress parsed;
    // IPv6 text parses too, so the protocol is checked before the IPv4 number is taken.
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 value = parsed.toIPv4Address();
    const int first = int(value >> 24);
    const int second = int((value >> 16) & 0xff);
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}
