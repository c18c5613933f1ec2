#pragma once

#include <QString>
#include <variant>

// An address typed by the user, checked before anything is sent to it.
struct DeviceAddress {
    QString host; // an IPv4 address, or an IPv6 address without its brackets
    int port = 0;

    bool operator==(const DeviceAddress&) const = default;
};

enum class DeviceAddressError {
    empty,   // nothing but blanks
    badHost, // neither an IPv4 address nor an IPv6 address in brackets
    badPort, // a port that is not a number from 1 to 65535
};

// "192.168.0.20", "192.168.0.20:50000", "[fe80::1]" or "[fe80::1]:50000", blanks around it ignored;
// without a port, `defaultPort`.
std::variant<DeviceAddress, DeviceAddressError> parseDeviceAddress(const QString& text, int defaultPort);
