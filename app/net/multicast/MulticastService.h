#pragma once

#include "core/SettingsState.h"
#include "core/async/SerialQueue.h"
#include "net/multicast/MulticastContext.h"
#include "net/multicast/MulticastNearbyList.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

// UDP announcements of this installation on the multicast group, and the listener that answers
// the announcements of others with a hello. Sending opens a socket per announcement; the listener's
// starts and stops run one at a time, in call order.
class MulticastService : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        MulticastContext& context;
        MulticastNearbyList& nearby;
        // A line of the network log the user reads.
        std::function<void(const QString&)> addLog;
        // The system's interfaces; QNetworkInterface::allInterfaces when not given.
        std::function<QList<QNetworkInterface>()> systemInterfaces{};
    };

    static constexpr auto protocolTag = "V10";
    static constexpr qint64 interfaceCacheMs = 5000;
    static constexpr qint64 announcementIntervalMs = 10000;
    static constexpr int burstPasses = 3;
    static constexpr int burstGapMs = 120;

    explicit MulticastService(Dependencies dependencies, QObject* parent = nullptr);
    ~MulticastService() override;

    // "V10|<fingerprint>|<port>", or "V10|<fingerprint>|exit".
    QByteArray announcementPayload(bool exit) const;
    // Sends one announcement (three passes 120 ms apart for a burst); failures end in log lines.
    QCoro::Task<void> sendAnnouncement(bool force = false, bool burst = false, bool exit = false);

    // The interfaces to send and join on, read again after 5 s.
    QList<QNetworkInterface> multicastInterfaces();
    void clearInterfaceCache();
    // Whether an interface of this name and these addresses carries announcements.
    static bool isUsableInterface(const QString& name, const QList<QHostAddress>& addresses);

    QCoro::Task<void> startMulticastListener();
    // True when a listener was running.
    QCoro::Task<bool> stopMulticastListener();
    bool listening() const { return listening_; }
    // The UDP port the listener is bound to, 0 when none.
    quint16 listenerPort() const;

    // Reacts to one received datagram from `sender`.
    QCoro::Task<void> handleDatagram(QByteArray datagram, QHostAddress sender);

private:
    struct BoundSocket {
        QStringList joinedNames;
        std::unique_ptr<QUdpSocket> socket;
    };

    QCoro::Task<void> startMulticastListenerNow();
    QCoro::Task<bool> stopMulticastListenerNow();
    std::optional<BoundSocket> bindMulticastSocket(const QString& group, quint16 port);
    void readPendingDatagrams();
    void onListenerError();
    int announcedPort(const SettingsState& settings) const;
    static quint16 multicastPort(const SettingsState& settings);

    Dependencies deps_;
    bool listening_ = false;
    std::unique_ptr<QUdpSocket> listenerSocket_;
    std::optional<QList<QNetworkInterface>> cachedInterfaces_;
    QElapsedTimer cachedInterfacesAt_;
    QElapsedTimer lastAnnouncementAt_;
    SerialQueue serialChain_;
};
