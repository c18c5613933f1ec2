/*
 * Tries random ports by listening on each and returns the first that works. The probe closes on
 * return, so the port is not reserved.
 */
#include "support/FreePort.h"

#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTcpServer>
#include <algorithm>

quint16 freePort() {
    // Linux hands out ephemeral ports from 32768 up unless set otherwise.
    int ephemeralLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        ephemeralLow =
            std::max(10001, QString::fromLatin1(range.readAll()).section(u'\t', 0, 0).trimmed().toInt());
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The upper bound is excluded; the floor of 10001 keeps the range non-empty even when the
        // text does not parse and toInt gives 0.
        const auto port = quint16(QRandomGenerator::system()->bounded(10000, ephemeralLow));
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, port))
            return port;
    }
    // After 200 failures the system chooses.
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}
