/*
 * Splits the typed text into host and port and checks each part by its form alone, without any
 * name look-up. A leading bracket selects the IPv6 path, anything else the IPv4 path; both leave a
 * rest that is empty or starts with a colon, and the port is read from it.
 */
#include "ui/devices/DeviceAddress.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <optional>

namespace {

// Four decimal parts of at most three digits, each 0..255.
bool isIpv4(const QString& host) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(host);
    if (!match.hasMatch())
        return false;
    for (int part = 1; part <= 4; ++part)
        if (match.captured(part).toInt() > 255)
            return false;
    return true;
}

bool isIpv6(const QString& host) {
    QHostAddress address;
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// Digits only (no sign, no blanks), 1..65535.
std::optional<int> portOf(QStringView text) {
    // Five digits at most keep the number within an int: 99999 converts and then fails the range
    // check.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? std::optional(port) : std::nullopt;
}

} // namespace

std::variant<DeviceAddress, DeviceAddressError> parseDeviceAddress(const QString& text, int defaultPort) {
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return DeviceAddressError::empty;
    QString host;
    QStringView rest;
    if (typed.startsWith(QLatin1Char('['))) {
        const qsizetype close = typed.indexOf(QLatin1Char(']'));
        if (close < 0)
            return DeviceAddressError::badHost;
        // In "[fe80::1]:50000" the bracket closes at 8, so the host is the 7 characters from 1 and
        // the rest is ":50000".
        host = typed.mid(1, close - 1);
        if (!isIpv6(host))
            return DeviceAddressError::badHost;
        rest = QStringView(typed).mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return DeviceAddressError::badHost;
    } else {
        // An IPv6 address without brackets is cut at its first colon: fe80::1 leaves "fe80", which
        // is no IPv4 address.
        const qsizetype colon = typed.indexOf(QLatin1Char(':'));
        host = colon < 0 ? typed : typed.left(colon);
        if (!isIpv4(host))
            return DeviceAddressError::badHost;
        rest = colon < 0 ? QStringView() : QStringView(typed).mid(colon);
    }
    if (rest.isEmpty())
        return DeviceAddress{host, defaultPort};
    // A colon with nothing after it gives an empty port text, which is a bad port and not the
    // default.
    const std::optional<int> port = portOf(rest.mid(1));
    if (!port)
        return DeviceAddressError::badPort;
    return DeviceAddress{host, *port};
}
