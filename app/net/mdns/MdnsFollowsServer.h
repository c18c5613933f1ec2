#pragma once

#include "net/mdns/MdnsService.h"
#include "net/server/ServerCompanion.h"

#include <QCoro/QCoroTask>
#include <functional>

// mDNS follows the server: once the server answers, this installation advertises its port and browses
// for others (when the mdns_scan setting is on); before the server stops, both stop. The mDNS service
// is made on the first start, not with the server.
class MdnsFollowsServer : public ServerCompanion {
public:
    MdnsFollowsServer(std::function<MdnsService&()> mdns, std::function<bool()> mdnsOn);

    QCoro::Task<void> afterStart(int port) override;
    // Browsing stops even when stopping the advertisement failed; the first failure is passed on.
    QCoro::Task<void> beforeStop() override;

private:
    std::function<MdnsService&()> mdns_;
    std::function<bool()> mdnsOn_;
};
