#pragma once

#include "core/SettingsState.h"
#include "core/async/Completion.h"
#include "net/discovery/Device.h"
#include "net/discovery/PresenceSource.h"
#include "net/mdns/MdnsContext.h"
#include "net/mdns/MdnsEndpoint.h"
#include "net/mdns/MdnsNearbyList.h"
#include "net/mdns/MdnsSeenService.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AvahiConnection;
class MdnsAdvertiser;
class MdnsBrowser;

// Advertises this installation's HTTPS server over mDNS and browses for others. A sighting is trusted
// only after a hello to one of its addresses comes back with the advertised fingerprint. Without a
// running avahi-daemon every start logs why and the rest of discovery goes on.
class MdnsService : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        MdnsContext& context;
        MdnsNearbyList& nearby;
        // A line of the network log the user reads.
        std::function<void(const QString&)> addLog;
    };

    static constexpr std::chrono::milliseconds daemonReadyLimit{5000};

    explicit MdnsService(Dependencies dependencies, QObject* parent = nullptr);
    ~MdnsService() override;

    QCoro::Task<void> startMdnsAdvertise(int port);
    QCoro::Task<void> stopMdnsAdvertise();
    QCoro::Task<void> startMdnsBrowse();
    // Also forgets every verified endpoint and pending verification.
    QCoro::Task<void> stopMdnsBrowse();

    QStringList rankMdnsAddresses(const MdnsSeenService& service,
                                  const std::optional<QString>& fingerprint) const;

    // The browser's reactions, public so that they can be driven without a daemon.
    QCoro::Task<void> onMdnsServiceResolved(MdnsSeenService service, QString ownFingerprint, int generation);
    void onMdnsServiceLost(const MdnsSeenService& service, int generation);

    bool advertising() const { return advertiser_ != nullptr; }
    bool browsing() const { return browser_ != nullptr; }
    int browseGeneration() const { return browseGeneration_; }
    const QMap<QString, MdnsEndpoint>& verifiedEndpoints() const { return verifiedEndpoints_; }

private:
    struct Pending {
        int token = 0;
        Completion completion;
    };

    QCoro::Task<void> advertiseMdns(int port);
    QCoro::Task<void> browseMdns();
    QCoro::Task<void> verifyMdnsService(MdnsSeenService service, std::optional<QString> fingerprint,
                                        int generation);
    void recordEndpoint(const MdnsSeenService& service, const Device& device,
                        const std::optional<QString>& fingerprint, bool known);
    void onBrowserEvent(int event, const MdnsSeenService& service, const QString& ownFingerprint,
                        int generation);
    QCoro::Task<void> guarded(QCoro::Task<void> task, QString label);
    QCoro::Task<AvahiConnection*> connection();
    void dropConnection(const QString& error);
    void logAdvertising(const QString& name, int port);

    Dependencies deps_;
    std::unique_ptr<AvahiConnection> connection_;
    std::unique_ptr<MdnsAdvertiser> advertiser_;
    std::optional<Pending> advertiseStart_;
    std::unique_ptr<MdnsBrowser> browser_;
    std::optional<Pending> browseStart_;
    int browseGeneration_ = 0;
    int nextToken_ = 0;
    QMap<QString, MdnsEndpoint> verifiedEndpoints_;
    QMap<QString, Pending> verifications_;
};
