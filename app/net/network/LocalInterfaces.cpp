/*
 * Gathers local IPv4 addresses and turns them into two ordered lists. Entries come either from the
 * host's CBOR answer or from Qt's interface list, and the Wi-Fi address is found separately.
 * readNetworkInterfaces filters the entries by privacy and state, then orderLocalIps puts the
 * Wi-Fi address forward and gateway-like ".1" addresses back. The functions share no state.
 */
#include "net/network/LocalInterfaces.h"

#include "net/Loggers.h"

#include <QCborArray>
#include <QCborMap>
#include <QNetworkInterface>
#include <algorithm>

namespace LocalInterfaces {

// One incomplete or mistyped entry rejects the whole answer, while unknown keys are ignored. An
// empty array is a valid answer and gives an empty list, not nullopt.
std::optional<QList<LocalInterfaceAddress>> fromHostAnswer(const QCborValue& answer) {
    if (!answer.isArray())
        return std::nullopt;
    QList<LocalInterfaceAddress> out;
    for (const QCborValue& item : answer.toArray()) {
        if (!item.isMap())
            return std::nullopt;
        const QCborMap map = item.toMap();
        const QCborValue address = map.value(QStringLiteral("address"));
        const QCborValue name = map.value(QStringLiteral("interfaceName"));
        const QCborValue index = map.value(QStringLiteral("interfaceIndex"));
        const QCborValue prefix = map.value(QStringLiteral("prefixLength"));
        const QCborValue up = map.value(QStringLiteral("isUp"));
        const QCborValue preferred = map.value(QStringLiteral("isPreferred"));
        if (!address.isString() || !name.isString() || !index.isInteger() || !prefix.isInteger() ||
            !up.isBool() || !preferred.isBool())
            return std::nullopt;
        out.append(LocalInterfaceAddress{address.toString(), name.toString(), int(index.toInteger()),
                                         int(prefix.toInteger()), up.toBool(), preferred.toBool()});
    }
    return out;
}

// With no prefix length, usable() cannot recognise a /32 here, so each of these entries counts as
// usable.
QList<LocalInterfaceAddress> systemList() {
    QList<LocalInterfaceAddress> out;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                out.append(LocalInterfaceAddress{entry.ip().toString(), interface.name(), interface.index(),
                                                 std::nullopt, true, true});
    return out;
}

std::optional<QString> wifiAddress() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.type() != QNetworkInterface::Wifi || !(interface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                isPrivateIpv4(entry.ip().toString()))
                return entry.ip().toString();
    }
    return std::nullopt;
}

QStringList orderLocalIps(const QStringList& addresses, const std::optional<QString>& preferred) {
    const auto sortByRank = [](QStringList list, const std::optional<QString>& first) {
        const auto rank = [&first](const QString& address) {
            if (first && address == *first)
                return 10;
            return address.endsWith(QStringLiteral(".1")) ? 0 : 1;
        };
        // The sort must be stable, since callers rely on equal ranks keeping their given order.
        std::stable_sort(list.begin(), list.end(),
                         [&rank](const QString& a, const QString& b) { return rank(a) > rank(b); });
        return list;
    };
    if (!preferred)
        return sortByRank(addresses, std::nullopt);
    if (addresses.isEmpty())
        return {*preferred};
    // Starting with the preferred address puts it ahead of its equals after the stable sort, and
    // the contains check keeps it from appearing twice.
    QStringList joined{*preferred};
    for (const QString& address : addresses)
        if (!joined.contains(address))
            joined.append(address);
    // A gateway-like preferred address (".1") goes first among the ".1" addresses, after all others.
    return preferred->endsWith(QStringLiteral(".1")) ? sortByRank(joined, std::nullopt)
                                                     : sortByRank(joined, preferred);
}

Reading readNetworkInterfaces(const QList<LocalInterfaceAddress>& addresses,
                              const std::optional<QString>& wifi) {
    QStringList candidates, usable, ignored;
    bool wifiOnHostRoute = false;
    for (const LocalInterfaceAddress& entry : addresses) {
        if (!isPrivateIpv4(entry.address))
            continue;
        if (entry.isUp && entry.isPreferred) {
            candidates.append(entry.address);
            if (entry.usable())
                usable.append(entry.address);
            else if (wifi && entry.address == *wifi)
                wifiOnHostRoute = true;
        }
        if (!entry.usable())
            ignored.append(entry.toString());
    }
    if (!ignored.isEmpty())
        qCInfo(logNetworkInfo).noquote() << QStringLiteral("Ignoring automatic legacy scan addresses: [") +
                                                ignored.join(QStringLiteral(", ")) + u']';
    // orderLocalIps adds its preferred address to the result, so passing a Wi-Fi address on a host
    // route would bring it back into the scan list.
    return Reading{orderLocalIps(usable, wifiOnHostRoute ? std::nullopt : wifi),
                   orderLocalIps(candidates, wifi)};
}

} // namespace LocalInterfaces
