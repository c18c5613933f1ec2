#pragma once

#include <QString>
#include <optional>

// One IPv4 address of one local interface.
struct LocalInterfaceAddress {
    QString address;
    QString interfaceName;
    int interfaceIndex = 0;
    std::optional<int> prefixLength; // absent when the source does not know it
    bool isUp = false;
    bool isPreferred = false;

    friend bool operator==(const LocalInterfaceAddress&, const LocalInterfaceAddress&) = default;

    // Up, preferred and not a /32 host route.
    bool usable() const { return isUp && isPreferred && prefixLength != 32; }

    // "10.0.0.5/24 (eth0 #2, up: true, preferred: true)"; an unknown prefix prints as "null".
    QString toString() const;
};

// 10/8, 172.16/12 and 192.168/16; anything else (IPv6 included) is not private.
bool isPrivateIpv4(const QString& address);
