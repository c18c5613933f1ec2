#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstddef>
#include <functional>

// The kernel's notifications of changed network links and IPv4 addresses, read from a netlink route
// socket: a cable plugged in or pulled, a network joined or left, an address given or taken. They come
// whatever manages the network (NetworkManager, systemd-networkd, a hand-made namespace). Each batch of
// notifications read at once calls `changed` once.
class InterfaceChanges : public QObject {
    Q_OBJECT
public:
    // Subscribes for as long as `context` lives. A system that refuses the socket gets no
    // notifications: that is logged on "NetworkInfo", and nullptr is returned.
    static InterfaceChanges* watch(QObject* context, std::function<void()> changed);
    ~InterfaceChanges() override;

    // Whether a datagram read from the socket tells of at least one link or address. A wireless
    // driver reports its scans as link messages that carry IFLA_WIRELESS, every few seconds while it
    // scans: those change no link and no address.
    static bool holdsInterfaceChange(const char* data, std::size_t size);

private:
    InterfaceChanges(int socket, std::function<void()> changed, QObject* parent);
    // Reads what is waiting, a bounded number of messages per wake-up so that a flood cannot hold the
    // event loop; what is left wakes it again.
    void readNotifications();

    int socket_;
    QSocketNotifier notifier_;
    std::function<void()> changed_;
};
