#include "net/network/InterfaceChanges.h"

#include "net/Loggers.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int maxReadsPerWakeUp = 64;

bool isInterfaceChange(const nlmsghdr* message) {
    switch (message->nlmsg_type) {
    case RTM_NEWADDR:
    case RTM_DELADDR:
    case RTM_DELLINK:
        return true;
    case RTM_NEWLINK:
        break;
    default:
        return false;
    }
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return false;
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    int length = int(message->nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
    for (const rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length))
        if (attribute->rta_type == IFLA_WIRELESS)
            return false;
    return true;
}

} // namespace

bool InterfaceChanges::holdsInterfaceChange(const char* data, std::size_t size) {
    // The datagram comes in 4-byte aligned messages, each as long as its header says.
    std::size_t offset = 0;
    while (size - offset >= sizeof(nlmsghdr)) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(data + offset);
        if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > size - offset)
            return false;
        if (isInterfaceChange(message))
            return true;
        const std::size_t next = NLMSG_ALIGN(message->nlmsg_len);
        if (next >= size - offset)
            return false;
        offset += next;
    }
    return false;
}

InterfaceChanges* InterfaceChanges::watch(QObject* context, std::function<void()> changed) {
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) {
        qCInfo(logNetworkInfo) << "No connectivity notifications on this system:" << std::strerror(errno);
        return nullptr;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        qCInfo(logNetworkInfo) << "No connectivity notifications on this system:" << std::strerror(errno);
        ::close(socket);
        return nullptr;
    }
    return new InterfaceChanges(socket, std::move(changed), context);
}

InterfaceChanges::InterfaceChanges(int socket, std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , notifier_(socket, QSocketNotifier::Read)
    , changed_(std::move(changed)) {
    connect(&notifier_, &QSocketNotifier::activated, this, &InterfaceChanges::readNotifications);
}

InterfaceChanges::~InterfaceChanges() {
    notifier_.setEnabled(false);
    ::close(socket_);
}

void InterfaceChanges::readNotifications() {
    bool changed = false;
    for (int read = 0; read < maxReadsPerWakeUp; ++read) {
        alignas(nlmsghdr) char buffer[8192];
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        // With MSG_TRUNC the size is the datagram's own, also when the buffer took only its start.
        const ssize_t size = ::recvfrom(socket_, buffer, sizeof buffer, MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (size >= 0) {
            // Only the kernel speaks on this socket's groups; anything else is not a notification. A
            // datagram longer than the buffer describes a link with many parts (a card's virtual
            // functions): a change, though it cannot be read whole.
            if (sender.nl_pid == 0 &&
                (std::size_t(size) > sizeof buffer || holdsInterfaceChange(buffer, std::size_t(size))))
                changed = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == ENOBUFS) {
            // The kernel dropped notifications that came faster than they were read: something changed.
            changed = true;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            qCWarning(logNetworkInfo) << "Connectivity notifications stopped:" << std::strerror(errno);
            notifier_.setEnabled(false);
        }
        break;
    }
    if (changed)
        changed_();
}
