#pragma once

#include <QString>
#include <optional>

// What the "Port & Discovery" dialog's fields mean once saved.
struct NetworkSettingsInput {
    int port = 41291;
    QString multicastGroup;
    std::optional<int> multicastPort; // none: the multicast service uses the port
    QString scanIpRange;              // trimmed; empty removes the stored range

    bool operator==(const NetworkSettingsInput&) const = default;
};

// A decimal port from 1 to 65535 in the text (blanks around it ignored), else nothing.
std::optional<int> portFromText(const QString& text);

// The fields' texts: the port text (41291 when it is no port), the group text as the group before the
// first ":" and a multicast port after it (none when that is no port; parts after a second ":" are
// ignored), and the trimmed range text.
NetworkSettingsInput readNetworkSettingsInput(const QString& portText, const QString& groupText,
                                              const QString& rangeText);

// Whether the text is a dotted-quad IPv4 address in 224.0.0.0/4, the only groups the multicast
// service can join.
bool isIpv4MulticastGroup(const QString& text);
