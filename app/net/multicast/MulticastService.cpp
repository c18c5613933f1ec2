/*
 * Builds and sends announcement datagrams, and turns received ones into removals, sightings and
 * hellos on the nearby list. Both directions take their interfaces from one short-lived cache and
 * resolve group and port from the current settings, so they meet on the same address. The public
 * start and stop queue the Now variants, which alone replace the listener socket. Code that
 * resumes after a wait checks that the service still exists before using its members. Socket
 * failures end as log lines.
 */
#include "net/multicast/MulticastService.h"

#include "core/ConsoleLog.h"
#include "net/Loggers.h"
#include "net/multicast/Announcement.h"

#include <QCoroTimer>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace {

std::optional<QHostAddress> firstIpv4(const QNetworkInterface& iface) {
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
            return ip;
    }
    return std::nullopt;
}

QList<QHostAddress> addressesOf(const QNetworkInterface& iface) {
    QList<QHostAddress> result;
    for (const QNetworkAddressEntry& entry : iface.addressEntries())
        result.append(entry.ip());
    return result;
}

// Chooses the interface that outgoing multicast leaves through; the any-address leaves it to the
// system's routes.
bool setOutgoingInterface(QUdpSocket& socket, const QHostAddress& address) {
    in_addr raw{};
    raw.s_addr = htonl(address.toIPv4Address());
    // The descriptor exists only after the socket is bound, so callers must bind first.
    return ::setsockopt(int(socket.socketDescriptor()), IPPROTO_IP, IP_MULTICAST_IF, &raw, sizeof raw) == 0;
}

QHostAddress multicastGroupAddress(const QString& text) {
    const QHostAddress group(text);
    // Text that does not parse has no protocol at all, so it is refused here together with IPv6
    // groups. Both callers catch the exception.
    if (group.protocol() != QAbstractSocket::IPv4Protocol)
        throw std::runtime_error(("Invalid multicast group: " + text).toStdString());
    return group;
}

QString senderText(const QHostAddress& sender) {
    bool mapped = false;
    const quint32 ipv4 = sender.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4).toString() : sender.toString();
}

QString namesOrNone(const QStringList& names) {
    return names.isEmpty() ? QStringLiteral("no interface") : names.join(QStringLiteral(", "));
}

} // namespace

MulticastService::MulticastService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies)) {
    // Filled in once here so that multicastInterfaces can call it without a check.
    if (!deps_.systemInterfaces)
        deps_.systemInterfaces = [] { return QNetworkInterface::allInterfaces(); };
}

// Defined here because the header only forward-declares QUdpSocket, and unique_ptr needs the
// complete type to delete it.
MulticastService::~MulticastService() = default;

QByteArray MulticastService::announcementPayload(bool exit) const {
    const QString last =
        exit ? QStringLiteral("exit") : QString::number(announcedPort(deps_.context.settings()));
    return (QLatin1String(protocolTag) + QLatin1Char('|') + deps_.context.ownFingerprint() +
            QLatin1Char('|') + last)
        .toUtf8();
}

// The running server's port wins over the configured one: with the server on 5001 and the setting
// at 5000, peers are told 5001.
int MulticastService::announcedPort(const SettingsState& settings) const {
    return deps_.context.serverPort().value_or(settings.port);
}

// Without a multicast port of its own, UDP uses the number of the general port setting. The cast
// keeps the low 16 bits, so the settings must stay within 0..65535.
quint16 MulticastService::multicastPort(const SettingsState& settings) {
    return quint16(settings.multicastPort.value_or(settings.port));
}

QCoro::Task<void> MulticastService::sendAnnouncement(bool force, bool burst, bool exit) {
    // An exit passes this gate and the next, so peers can still be told after the server has
    // stopped.
    if (!exit && (!deps_.nearby.discoverable() || !deps_.context.serverPort()))
        co_return;
    // Unforced announcements are dropped within 10 s of the last one: at 9999 ms this returns, at
    // 10000 ms it sends.
    if (!exit && !force && lastAnnouncementAt_.isValid() &&
        lastAnnouncementAt_.elapsed() < announcementIntervalMs)
        co_return;

    QPointer<MulticastService> self(this);
    // Lives in the coroutine frame, so it stays open across the pauses of a burst.
    QUdpSocket socket;
    try {
        const SettingsState settings = deps_.context.settings();
        // Port 0 lets the system pick a free source port; the multicast port belongs to the
        // listener.
        if (!socket.bind(QHostAddress::AnyIPv4, 0))
            throw std::runtime_error(socket.errorString().toStdString());
        // Keeps this host from receiving its own datagrams back.
        socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
        // One hop: routers do not forward the datagram beyond the local network.
        socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);

        const QByteArray payload = announcementPayload(exit);
        const QHostAddress group = multicastGroupAddress(settings.multicastGroup);
        const quint16 port = multicastPort(settings);
        const int passes = burst && !exit ? burstPasses : 1;
        // This copy serves the whole burst, even if the cache is cleared during a pause.
        const QList<QNetworkInterface> interfaces = multicastInterfaces();
        QStringList sentVia;
        // Started before the first write, so unforced calls arriving during a burst are already
        // held back. An invalid group throws earlier and leaves the timer as it was.
        if (!exit)
            lastAnnouncementAt_.start();

        for (int pass = 0; pass < passes; ++pass) {
            bool sentInPass = false;
            for (const QNetworkInterface& iface : interfaces) {
                const std::optional<QHostAddress> address = firstIpv4(iface);
                // The address is tested first, so an interface without one never reaches
                // setsockopt.
                const bool chosen = address && setOutgoingInterface(socket, *address);
                // Anything but the full payload length, including the -1 of an error, counts as
                // not sent.
                if (chosen && socket.writeDatagram(payload, group, port) == payload.size()) {
                    sentInPass = true;
                    // Each name is kept once, so three passes over one interface still log it
                    // once.
                    if (!sentVia.contains(iface.name()))
                        sentVia.append(iface.name());
                } else {
                    qCWarning(logMulticast).noquote() << withError(
                        "Failed to send multicast on " + iface.name(),
                        chosen ? socket.errorString() : QStringLiteral("no usable IPv4 address"));
                }
            }
            // Also reached when the interface list is empty. The outgoing interface must be reset
            // first, as the socket may still be set to the last one tried.
            if (!sentInPass) {
                setOutgoingInterface(socket, QHostAddress::AnyIPv4);
                if (socket.writeDatagram(payload, group, port) == payload.size()) {
                    if (!sentVia.contains(QStringLiteral("default route")))
                        sentVia.append(QStringLiteral("default route"));
                } else {
                    qCWarning(logMulticast).noquote()
                        << withError("Failed to send multicast on default route", socket.errorString());
                }
            }
            if (pass + 1 < passes) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(burstGapMs));
                // The service may have been destroyed during the pause; from then on no member may
                // be touched, not even to log.
                if (!self)
                    co_return;
            }
        }

        const QString destination = settings.multicastGroup + QLatin1Char(':') + QString::number(port);
        if (exit)
            deps_.addLog("[UDP] Exit announcement to " + destination + " via " + namesOrNone(sentVia));
        else
            deps_.addLog("[UDP] Announcement to " + destination + "; TCP endpoint " +
                         QString::number(announcedPort(settings)) + " via " + namesOrNone(sentVia));
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qCWarning(logMulticast).noquote()
            << withError(QStringLiteral("Failed to send multicast announcement"), text);
        deps_.addLog("[UDP] Announcement failed: " + text);
    }
    socket.close();
}

bool MulticastService::isUsableInterface(const QString& name, const QList<QHostAddress>& addresses) {
    // Names are compared without case. On Apple systems awdl and llw are peer-to-peer wireless
    // links, left out even when they have an address.
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("awdl")) || lower.startsWith(QLatin1String("llw")))
        return false;
    return std::any_of(addresses.begin(), addresses.end(), [](const QHostAddress& address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback();
    });
}

QList<QNetworkInterface> MulticastService::multicastInterfaces() {
    // An empty list is cached as well, so a host without usable interfaces is not queried again
    // for 5 s unless the cache is cleared.
    if (cachedInterfaces_ && cachedInterfacesAt_.isValid() &&
        cachedInterfacesAt_.elapsed() < interfaceCacheMs)
        return *cachedInterfaces_;
    // The age counts from before the read: if listing the interfaces takes 1 s, the result serves
    // for 4 s more.
    QElapsedTimer readAt;
    readAt.start();
    QList<QNetworkInterface> usable;
    for (const QNetworkInterface& iface : deps_.systemInterfaces())
        if (isUsableInterface(iface.name(), addressesOf(iface)))
            usable.append(iface);
    cachedInterfaces_ = usable;
    cachedInterfacesAt_ = readAt;
    return usable;
}

void MulticastService::clearInterfaceCache() {
    cachedInterfaces_.reset();
    cachedInterfacesAt_.invalidate();
}

QCoro::Task<void> MulticastService::startMulticastListener() {
    const auto start = [this] { return startMulticastListenerNow(); };
    co_await serialChain_.run<void>(start);
}

QCoro::Task<bool> MulticastService::stopMulticastListener() {
    const auto stop = [this] { return stopMulticastListenerNow(); };
    co_return co_await serialChain_.run<bool>(stop);
}

quint16 MulticastService::listenerPort() const {
    return listenerSocket_ ? listenerSocket_->localPort() : 0;
}

QCoro::Task<void> MulticastService::startMulticastListenerNow() {
    // Tested when the queued start runs, not when it was requested. A listener that is already
    // running is left alone in this case.
    if (!deps_.nearby.discoverable())
        co_return;
    // Calls the Now variant directly: the public stop would queue behind this very start and wait
    // for it forever.
    const bool wasRunning = co_await stopMulticastListenerNow();
    try {
        const SettingsState settings = deps_.context.settings();
        const quint16 port = multicastPort(settings);
        std::optional<BoundSocket> bound = bindMulticastSocket(settings.multicastGroup, port);
        // The bind failure is already logged, and the former listener is gone, so none runs after
        // this.
        if (!bound)
            co_return;
        // Stored before the signals are connected, because both handlers work on the member.
        listenerSocket_ = std::move(bound->socket);
        connect(listenerSocket_.get(), &QUdpSocket::readyRead, this, &MulticastService::readPendingDatagrams);
        connect(listenerSocket_.get(), &QUdpSocket::errorOccurred, this, &MulticastService::onListenerError);
        listening_ = true;
        deps_.addLog(QStringLiteral("[UDP] ") + (wasRunning ? "Restarting" : "Starting") +
                     " multicast listener on " + QString::number(port) + " via " +
                     namesOrNone(bound->joinedNames));
    } catch (const std::exception& error) {
        listenerSocket_.reset();
        listening_ = false;
        const QString text = QString::fromUtf8(error.what());
        qCWarning(logMulticast).noquote()
            << withError(QStringLiteral("Failed to start multicast listener"), text);
        deps_.addLog("[UDP] Listener startup failed: " + text);
    }
}

QCoro::Task<bool> MulticastService::stopMulticastListenerNow() {
    const bool wasRunning = listening_ || listenerSocket_;
    listening_ = false;
    // Emptying the member first lets a read loop in progress notice that its socket is no longer
    // current.
    std::unique_ptr<QUdpSocket> old = std::move(listenerSocket_);
    if (old) {
        // Disconnected before closing, so nothing the old socket still emits reaches this service.
        old->disconnect(this);
        old->close();
    }
    co_return wasRunning;
}

std::optional<MulticastService::BoundSocket> MulticastService::bindMulticastSocket(const QString& group,
                                                                                   quint16 port) {
    auto socket = std::make_unique<QUdpSocket>();
    // Sharing the address lets other programs on this host listen on the same port.
    if (!socket->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCWarning(logMulticast).noquote()
            << withError(QStringLiteral("Failed to bind socket"), socket->errorString());
        return std::nullopt;
    }
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    BoundSocket bound;
    for (const QNetworkInterface& iface : multicastInterfaces()) {
        QString failure;
        try {
            // Joined per interface, so one failure does not keep the others from joining. An
            // invalid group throws here and is logged for each interface rather than ending the
            // start.
            if (socket->joinMulticastGroup(multicastGroupAddress(group), iface))
                bound.joinedNames.append(iface.name());
            else
                failure = socket->errorString();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isNull())
            qCWarning(logMulticast).noquote()
                << withError("Failed to join multicast on " + iface.name(), failure);
    }
    // Only a warning: the bound socket is still returned, and the start line then reads "via no
    // interface".
    if (bound.joinedNames.isEmpty())
        qCWarning(logMulticast).noquote() << "No network interfaces joined multicast group " + group;
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    bound.socket = std::move(socket);
    return bound;
}

void MulticastService::readPendingDatagrams() {
    QUdpSocket* socket = listenerSocket_.get();
    // Handling a datagram may stop or replace the listener, so the pointer is compared with the
    // member before the socket is used again.
    while (socket && socket == listenerSocket_.get() && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid()) {
            if (socket == listenerSocket_.get())
                qCWarning(logMulticast).noquote()
                    << withError(QStringLiteral("Failed to read multicast datagram"), socket->errorString());
            break;
        }
        // Not awaited: a hello still under way does not hold up the next datagram.
        handleDatagram(datagram.data(), datagram.senderAddress());
    }
}

void MulticastService::onListenerError() {
    const QString text = listenerSocket_ ? listenerSocket_->errorString() : QString();
    // Only reported; the socket and the listening state stay until the next stop or restart.
    qCWarning(logMulticast).noquote() << withError(QStringLiteral("Multicast listener failed"), text);
    deps_.addLog("[UDP] Listener failed: " + text);
}

// Both parameters are taken by value because the coroutine goes on after the read loop has dropped
// its datagram.
QCoro::Task<void> MulticastService::handleDatagram(QByteArray datagram, QHostAddress sender) {
    QPointer<MulticastService> self(this);
    try {
        const std::optional<Announcement> announcement = Announcement::read(datagram);
        // Foreign datagrams and our own announcements are dropped without a log line.
        if (!announcement || announcement->fingerprint == deps_.context.ownFingerprint())
            co_return;
        const QString from = senderText(sender);
        if (!deps_.nearby.discoverable() || !deps_.context.serverPort())
            co_return;
        // Refers into the announcement held by this coroutine's frame, so it stays valid across
        // the hello.
        const QString& fingerprint = announcement->fingerprint;
        switch (announcement->kind) {
        case Announcement::Kind::exit:
            if (deps_.nearby.removeNearbyDevice(from, fingerprint))
                deps_.addLog("[UDP] Exit announcement from " + from);
            co_return;
        case Announcement::Kind::invalidPort:
            deps_.addLog("[UDP] Announcement from " + from + " with invalid TCP port " +
                         announcement->portText);
            co_return;
        case Announcement::Kind::endpoint:
            break;
        }
        const int port = announcement->port;
        deps_.addLog("[UDP] Announcement from " + from + "; TCP endpoint " + from + ":" +
                     QString::number(port));
        // Recorded before the hello, so the sighting counts even if the peer does not answer.
        deps_.nearby.markPassivePresence(fingerprint, PresenceSource::udp);
        co_await deps_.nearby.helloOnce(from, port, fingerprint);
    } catch (const std::exception& error) {
        // Reading throws on malformed UTF-8, while a failure during the hello may arrive after the
        // service is gone; hence the check before logging.
        if (self)
            deps_.addLog("[UDP] " + QString::fromUtf8(error.what()));
    }
}
