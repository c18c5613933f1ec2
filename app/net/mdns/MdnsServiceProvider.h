#pragma once

#include "core/Container.h"
#include "net/mdns/MdnsService.h"
#include "net/server/ServerCompanion.h"

// mDNS advertising of this installation's server and browsing for others, verified sightings feeding
// the nearby list.
extern const Provider<MdnsService> mdnsServiceProvider;

// The server's share of mDNS: advertising and browsing start with it when the mdnsScan setting is on,
// and stop with it. The mDNS service is made on the first start, not with the server.
class MdnsWithServer : public ServerCompanion {
public:
    explicit MdnsWithServer(Container* in)
        : in_(in) {}

    QCoro::Task<void> afterStart(int port) override;
    QCoro::Task<void> beforeStop() override;

private:
    Container* in_;
};

extern const Provider<MdnsWithServer> mdnsWithServerProvider;
