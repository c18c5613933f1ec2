#pragma once

#include "net/network/LocalInterfaceAddress.h"

#include <QCborValue>
#include <QList>
#include <QStringList>
#include <optional>

// Reading and ordering the local addresses.
namespace LocalInterfaces {

// The host's answer to getNetworkInterfaceAddresses as addresses, or nothing when it is not a list
// of complete, well-typed entries (then the system's list is used instead).
std::optional<QList<LocalInterfaceAddress>> fromHostAnswer(const QCborValue& answer);

// The system's own interface list (getifaddrs through Qt): every IPv4 address, counted as up and
// preferred, without a prefix length.
QList<LocalInterfaceAddress> systemList();

// The first private IPv4 address of an interface that is up and of the Wi-Fi type, if any.
std::optional<QString> wifiAddress();

// Rank: 10 for the preferred address, else 0 for an address ending in ".1" and 1 for any other;
// highest first, equal ranks in their given order (see the notes in the source).
QStringList orderLocalIps(const QStringList& addresses, const std::optional<QString>& preferred);

struct Reading {
    QStringList legacy;   // usable candidates, for the subnet scan
    QStringList localIps; // every up, preferred, private address
};

// Builds both lists from the interface addresses and the Wi-Fi address.
Reading readNetworkInterfaces(const QList<LocalInterfaceAddress>& addresses,
                              const std::optional<QString>& wifi);

} // namespace LocalInterfaces
