#pragma once

#include "net/mdns/MdnsSeenService.h"

#include <QString>
#include <QStringList>
#include <optional>

// How likely an address of a peer is reachable from here: the known address first, then addresses
// sharing a /24 and then a /16 with a local address (earlier local addresses first), then private and
// link-local ones.
int scoreAddress(const QString& ip, const QStringList& localIps, const std::optional<QString>& knownIp);

// The IPv4 candidates of a service (its "ip4" TXT entries, then its host addresses, each once), best
// first; equal scores keep their order.
QStringList rankAddresses(const MdnsSeenService& service, const QStringList& localIps,
                          const std::optional<QString>& knownIp);
