#pragma once

#include <QCborValue>

// The IPv4 unicast addresses of every network interface, in the system's order, as a list of maps
// ("address", "interfaceName", "interfaceIndex", "prefixLength", "isUp", "isPreferred"); null when the
// system cannot list its interfaces or has none. Loopback, down and link-local addresses are included:
// the caller filters them.
QCborValue getAdapterAddressList();
