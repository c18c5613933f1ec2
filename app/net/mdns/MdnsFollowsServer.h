#pragma once

#include "net/mdns/MdnsService.h"

#include <QCoro/QCoroTask>
#include <functional>

// mDNS follows the server: once the server answers, this installation advertises its port and browses
// for others (when the mdns_scan setting is on); before the server stops, both stop. The server calls
// these two steps around its start and its stop.
class MdnsFollowsServer {
public:
    MdnsFollowsServer(MdnsService& mdns, std::function<bool()> mdnsOn);

    QCoro::Task<void> serverStarted(int port);
    // Browsing stops even when stopping the advertisement failed; the first failure is passed on.
    QCoro::Task<void> serverStopping();

private:
    MdnsService& mdns_;
    std::function<bool()> mdnsOn_;
};
