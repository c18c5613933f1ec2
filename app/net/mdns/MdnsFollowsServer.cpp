/*
 * Ties mDNS to the server's life through two callbacks that are asked on each call. Starting
 * advertises before it browses, and the QPointer keeps the second step from running on a service
 * destroyed during the first. Stopping ignores the setting.
 */
#include "net/mdns/MdnsFollowsServer.h"

#include <QPointer>
#include <exception>

MdnsFollowsServer::MdnsFollowsServer(std::function<MdnsService&()> mdns, std::function<bool()> mdnsOn)
    : mdns_(std::move(mdns))
    , mdnsOn_(std::move(mdnsOn)) {}

QCoro::Task<void> MdnsFollowsServer::afterStart(int port) {
    QPointer<MdnsService> service(&mdns_());
    if (!mdnsOn_())
        co_return;
    co_await service->startMdnsAdvertise(port);
    if (service)
        co_await service->startMdnsBrowse();
}

QCoro::Task<void> MdnsFollowsServer::beforeStop() {
    QPointer<MdnsService> service(&mdns_());
    std::exception_ptr first;
    try {
        co_await service->stopMdnsAdvertise();
    } catch (...) {
        first = std::current_exception();
    }
    if (service)
        co_await service->stopMdnsBrowse();
    if (first)
        std::rethrow_exception(first);
}
