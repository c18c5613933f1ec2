/*
 * Turns the texts typed in the network dialog into values, replacing an unusable port by its
 * default, and tells separately whether a group can be used, so the caller decides what to do with
 * a bad one.
 */
#include "ui/settings/NetworkSettingsInput.h"

#include "core/SettingsNotifier.h"

#include <QHostAddress>
#include <QStringList>

std::optional<int> portFromText(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

NetworkSettingsInput readNetworkSettingsInput(const QString& portText, const QString& groupText,
                                              const QString& rangeText) {
    NetworkSettingsInput input;
    input.port = portFromText(portText).value_or(SettingsNotifier::defaultPort);
    const QStringList parts = groupText.trimmed().split(u':');
    input.multicastGroup = parts.front();
    if (parts.size() >= 2)
        input.multicastPort = portFromText(parts[1]);
    input.scanIpRange = rangeText.trimmed();
    return input;
}

bool isIpv4MulticastGroup(const QString& text) {
    // QHostAddress also takes shortened forms ("224.1") and blanks around the address; only the full
    // dotted quad is a group here.
    if (text.count(u'.') != 3 || text.trimmed() != text)
        return false;
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return address.isMulticast();
}
