#include "support/FreePort.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

quint16 freePort() {
    constexpr int lowest = 10000;
    int ephemeralStart = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        ephemeralStart = range.readAll().simplified().split(' ').value(0).toInt();
    for (int attempt = 0; attempt < 100 && ephemeralStart > lowest + 1000; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(lowest, ephemeralStart));
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, port))
            return port;
    }
    // A kernel that hands out nearly every port: one that it gives now.
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}
