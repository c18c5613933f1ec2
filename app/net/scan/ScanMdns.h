#pragma once

#include <QCoro/QCoroTask>

// What the scans and the network refresh need of mDNS: advertising and browsing, started and stopped.
class ScanMdns {
public:
    virtual ~ScanMdns() = default;

    virtual QCoro::Task<void> startMdnsAdvertise(int port) = 0;
    virtual QCoro::Task<void> stopMdnsAdvertise() = 0;
    virtual QCoro::Task<void> startMdnsBrowse() = 0;
    virtual QCoro::Task<void> stopMdnsBrowse() = 0;
};
