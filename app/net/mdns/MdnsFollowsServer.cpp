#include "net/mdns/MdnsFollowsServer.h"

#include <QPointer>
#include <exception>

MdnsFollowsServer::MdnsFollowsServer(MdnsService& mdns, std::function<bool()> mdnsOn)
    : mdns_(mdns)
    , mdnsOn_(std::move(mdnsOn)) {}

QCoro::Task<void> MdnsFollowsServer::serverStarted(int port) {
    if (!mdnsOn_())
        co_return;
    QPointer<MdnsService> service(&mdns_);
    co_await mdns_.startMdnsAdvertise(port);
    if (service)
        co_await service->startMdnsBrowse();
}

QCoro::Task<void> MdnsFollowsServer::serverStopping() {
    QPointer<MdnsService> service(&mdns_);
    std::exception_ptr first;
    try {
        co_await mdns_.stopMdnsAdvertise();
    } catch (...) {
        first = std::current_exception();
    }
    if (service)
        co_await service->stopMdnsBrowse();
    if (first)
        std::rethrow_exception(first);
}
