#pragma once

#include "net/pairing/FavoriteDevice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

// The active probes of a smart scan, whose answers feed the nearby list.
class ScanProbes {
public:
    virtual ~ScanProbes() = default;

    virtual QCoro::Task<void> probeFavoriteDevices(QList<FavoriteDevice> favourites) = 0;
    // False when the range text gave no address to probe.
    virtual QCoro::Task<bool> scanCustomRange(QSet<QString> excluded, int port, QString rangeText) = 0;
    virtual QCoro::Task<void> scanInterface(QSet<QString> excluded, QString localIp, int port,
                                            int poolSize) = 0;
};
