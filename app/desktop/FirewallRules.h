#pragma once

#include "desktop/FirewallResult.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <QStringList>

// Opens this program's ports in firewalld, when it runs: its HTTPS port (TCP), its multicast port (UDP)
// and mDNS (UDP 5353), in each active zone (the default zone when none is active), both for now and
// for later starts. Nothing else is changed: no policy, no other zone, no other service. Without
// firewalld nothing is done and that is logged.
class FirewallRules {
public:
    struct Port {
        int number = 0;
        QString protocol;
        friend bool operator==(const Port&, const Port&) = default;
    };

    explicit FirewallRules(QDBusConnection bus = QDBusConnection::systemBus())
        : bus_(std::move(bus)) {}

    // The rules for the settings' texts: the port text as a decimal port (41291 when it is none or
    // outside 1 to 65535), the multicast text's part after ":" as the UDP port when it is one, else
    // the HTTPS port.
    static QList<Port> portsFor(const QString& portText, const QString& multicastText);

    QCoro::Task<FirewallResult> addFirewallRules(QString portText, QString multicastText);

private:
    QDBusConnection bus_;
};
