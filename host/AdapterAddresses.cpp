/*
 * Walks the system's linked list of interface addresses once and turns each IPv4 entry into a CBOR
 * map. A failed or empty listing gives CBOR null, while interfaces without any IPv4 address give
 * an empty array, so a caller can tell the two apart. The list belongs to this function from
 * getifaddrs until freeifaddrs.
 */
#include "host/AdapterAddresses.h"

#include "channel/Loggers.h"

#include <QCborArray>
#include <QCborMap>
#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

QCborValue getAdapterAddressList() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        qCWarning(logHost) << "Listing the network interfaces failed:" << std::strerror(errno);
        return QCborValue(nullptr);
    }
    if (!interfaces)
        return QCborValue(nullptr);

    QCborArray addresses;
    // The walk uses its own pointer: freeifaddrs needs the untouched head afterwards.
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the null test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            continue;
        // A second address of an interface carries a label ("eth0:1"); the interface is the part before it.
        const QByteArray label(entry->ifa_name);
        const QByteArray interfaceName = label.split(':').first();
        const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
        const int prefixLength = mask ? std::popcount(ntohl(mask->sin_addr.s_addr)) : 0;
        const bool up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);

        QCborMap map;
        map.insert(QStringLiteral("address"), QString::fromLatin1(text));
        map.insert(QStringLiteral("interfaceName"), QString::fromUtf8(interfaceName));
        map.insert(QStringLiteral("interfaceIndex"), qint64(if_nametoindex(interfaceName.constData())));
        map.insert(QStringLiteral("prefixLength"), prefixLength);
        map.insert(QStringLiteral("isUp"), up);
        // IPv4 addresses have no duplicate-address detection here: every assigned address is usable.
        map.insert(QStringLiteral("isPreferred"), true);
        addresses.append(map);
    }
    freeifaddrs(interfaces);
    return addresses;
}
