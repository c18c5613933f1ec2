/*
 * Turns the text of a scan range into two inclusive 32-bit bounds, or into a message saying why it
 * was refused. The text is split at the "-", each side is trimmed and read through ipv4ToInt, and
 * a short end such as "20" borrows its upper three octets from the start. Order is checked before
 * size, because the size is meaningful only when the end is not below the start.
 */
#include "net/network/IpRange.h"

#include "net/network/Ipv4Address.h"

#include <QStringList>

namespace {

IpRangeParse refused(const QString& text, const QString& why) {
    // Both texts go into one arg call, which fills the places in a single pass, so a "%2" typed by
    // the user stays as typed.
    return IpRangeParse{std::nullopt, QStringLiteral("\"%1\" is not a valid IP range: %2").arg(text, why)};
}

// The last octet of the short form "a.b.c.d-e": one to three digits, 0..255.
std::optional<quint32> lastOctet(const QString& text) {
    return ipv4ToInt(QStringLiteral("0.0.0.") + text);
}

} // namespace

IpRangeParse parseIpRange(const QString& text) {
    const QStringList sides = text.split(QLatin1Char('-'));
    // Empty text yields one part and "a-b-c" three, so both stop here.
    if (sides.size() != 2)
        return refused(text, QStringLiteral("expected a start and an end joined by \"-\""));
    const QString first = sides[0].trimmed();
    const QString second = sides[1].trimmed();
    const std::optional<quint32> start = ipv4ToInt(first);
    if (!start)
        return refused(text, QStringLiteral("the start is not an IPv4 address"));

    std::optional<quint32> end;
    if (second.contains(QLatin1Char('.'))) {
        end = ipv4ToInt(second);
        if (!end)
            return refused(text, QStringLiteral("the end is not an IPv4 address"));
    } else {
        const std::optional<quint32> octet = lastOctet(second);
        if (!octet)
            return refused(text, QStringLiteral("the end is not an octet from 0 to 255"));
        end = (*start & 0xffffff00u) | *octet;
    }
    // Equal bounds pass as a range of one address. An end one below the start would count as size
    // 0 and slip under the limit below.
    if (*end < *start)
        return refused(text, QStringLiteral("the end lies before the start"));

    const IpRange range{*start, *end};
    if (range.size() > IpRange::maxAddresses)
        return refused(text, QStringLiteral("it holds %1 addresses, more than the %2 a scan covers")
                                 .arg(range.size())
                                 .arg(IpRange::maxAddresses));
    return IpRangeParse{range, QString()};
}
