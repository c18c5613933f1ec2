/*
 * Runs advertising and browsing over one Avahi connection that is opened on demand and shared by
 * both. A second caller joins a start under way instead of repeating it, and a stop first waits
 * for such a start. A found service is resolved, then verified by a hello, and the result lands in
 * verifiedEndpoints_ and the nearby list until the service is lost. Coroutines can resume after
 * the service or the browse session has ended, so they check a QPointer before using members, and
 * verifications also compare browseGeneration_.
 */
#include "net/mdns/MdnsService.h"

#include "core/ConsoleLog.h"
#include "net/Loggers.h"
#include "net/mdns/AvahiConnection.h"
#include "net/mdns/MdnsAddressRanking.h"
#include "net/mdns/MdnsAdvertisement.h"
#include "net/mdns/MdnsAdvertiser.h"
#include "net/mdns/MdnsBrowser.h"
#include "net/mdns/MdnsSighting.h"

#include <QPointer>
#include <QTimer>

namespace {

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

MdnsService::MdnsService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies)) {}

// The daemon's objects go before the connection they belong to.
MdnsService::~MdnsService() {
    advertiser_.reset();
    browser_.reset();
    connection_.reset();
}

// Turns standard exceptions into a warning, so the start methods still reach their cleanup and
// complete() after awaiting it. Other exception types pass through. The body touches no member, so
// it may finish after the service is gone.
QCoro::Task<void> MdnsService::guarded(QCoro::Task<void> task, QString label) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qCWarning(logMdns).noquote() << withError("Unexpected mDNS " + label + " failure", errorText(error));
    }
}

// Later callers get the same connection and also wait here, with daemonReadyLimit (5000 ms) as the
// limit. Nothing after the wait reads a member, because the service itself may have been destroyed
// by then.
QCoro::Task<AvahiConnection*> MdnsService::connection() {
    if (!connection_) {
        connection_ = AvahiConnection::open();
        connect(connection_.get(), &AvahiConnection::failed, this, [this](const QString& error) {
            // Avahi is inside its own callback here: tear down from the event loop.
            QTimer::singleShot(0, this, [this, error] { dropConnection(error); });
        });
    }
    // A reset of connection_ during the wait clears this pointer, and the caller then gets an
    // MdnsError instead of a dangling address.
    QPointer<AvahiConnection> current = connection_.get();
    co_await current->waitUntilRunning(daemonReadyLimit);
    if (!current)
        throw MdnsError("The mDNS connection was closed");
    co_return current.data();
}

// Runs from the event loop after the failure, when the connection may already be gone or running
// again; in both cases nothing is torn down.
void MdnsService::dropConnection(const QString& error) {
    if (!connection_ || connection_->running())
        return;
    qCWarning(logMdns).noquote() << withError(QStringLiteral("Lost the connection to the mDNS daemon"),
                                              error);
    advertiser_.reset();
    if (browser_) {
        browser_.reset();
        // Retires the verifications of the lost browser: one started under generation 3 finds 4
        // after its wait and ends without recording anything.
        ++browseGeneration_;
        verifiedEndpoints_.clear();
        verifications_.clear();
    }
    connection_.reset();
}

void MdnsService::logAdvertising(const QString& name, int port) {
    deps_.addLog("[mDNS] Advertising " + quoted(name) + " on " + mdnsServiceType + " port " +
                 QString::number(port));
}

QCoro::Task<void> MdnsService::startMdnsAdvertise(int port) {
    if (advertiser_)
        co_return;
    if (advertiseStart_) {
        // Copied because advertiseStart_ is reset before the completion fires. The wait tells only
        // that the attempt ended; whether it succeeded shows in advertising().
        const Completion pending = advertiseStart_->completion;
        co_await pending.wait();
        co_return;
    }
    QPointer<MdnsService> self(this);
    Pending mine{++nextToken_, Completion()};
    // Stored before the task is created, since a QCoro task runs at once up to its first
    // suspension and other callers can come in from there on.
    advertiseStart_ = mine;
    co_await guarded(advertiseMdns(port), QStringLiteral("advertise startup"));
    // Cleared before complete(), so that a resumed waiter finds no start pending. complete() works
    // on the local copy and releases the waiters even when the service is gone.
    if (self && advertiseStart_ && advertiseStart_->token == mine.token)
        advertiseStart_.reset();
    mine.completion.complete();
}

QCoro::Task<void> MdnsService::advertiseMdns(int port) {
    QPointer<MdnsService> self(this);
    try {
        // Read inside the try, so that a failure here is logged like one from the daemon.
        const QString name = advertisedServiceName(deps_.context.settings().deviceName);
        const QMap<QString, QString> txt =
            advertisedTxt(deps_.context.ownFingerprint(), deps_.context.localIps());
        AvahiConnection* daemon = co_await connection();
        if (!self)
            co_return;
        auto advertiser = std::make_unique<MdnsAdvertiser>(*daemon, name, mdnsServiceType, port, txt);
        advertiser->onNameTaken = [this, port](const QString& taken, const QString& next) {
            deps_.addLog("[mDNS] Advertise name already exists: " + taken);
            logAdvertising(next, port);
        };
        // The raw pointer serves only for comparison: when the timer fires, a newer advertiser may
        // be in place, and the old one's failure must not remove it.
        advertiser->onFailed = [this, failed = advertiser.get()](const QString& error) {
            qCWarning(logMdns).noquote()
                << withError(QStringLiteral("Failed to advertise mDNS service"), error);
            deps_.addLog("[mDNS] Advertise failed: " + error);
            // Off, so that the next start tries again; Avahi is inside its own callback here.
            QTimer::singleShot(0, this, [this, failed] {
                if (advertiser_.get() == failed)
                    advertiser_.reset();
            });
        };
        advertiser->start();
        // Set only after start() has returned, so advertising() stays false until then and a throw
        // destroys the local object.
        advertiser_ = std::move(advertiser);
        logAdvertising(name, port);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCWarning(logMdns).noquote() << withError(QStringLiteral("Failed to advertise mDNS service"),
                                                  errorText(error));
        deps_.addLog("[mDNS] Advertise failed: " + errorText(error));
        advertiser_.reset();
    }
}

QCoro::Task<void> MdnsService::stopMdnsAdvertise() {
    QPointer<MdnsService> self(this);
    // Without this wait, a start still held up at the daemon would set advertiser_ after the stop
    // and leave the server advertised.
    if (advertiseStart_) {
        const Completion pending = advertiseStart_->completion;
        co_await pending.wait();
        if (!self)
            co_return;
    }
    // Taken before the reset. A null name means that there was no advertiser, and then no line is
    // logged.
    const QString name = advertiser_ ? advertiser_->name() : QString();
    advertiseStart_.reset();
    advertiser_.reset();
    if (!name.isNull())
        deps_.addLog("[mDNS] Stopped advertising " + quoted(name));
}

// Works like startMdnsAdvertise() but with its own pending slot, so both starts can be under way
// at once.
QCoro::Task<void> MdnsService::startMdnsBrowse() {
    if (browser_)
        co_return;
    if (browseStart_) {
        const Completion pending = browseStart_->completion;
        co_await pending.wait();
        co_return;
    }
    QPointer<MdnsService> self(this);
    Pending mine{++nextToken_, Completion()};
    browseStart_ = mine;
    co_await guarded(browseMdns(), QStringLiteral("browse startup"));
    if (self && browseStart_ && browseStart_->token == mine.token)
        browseStart_.reset();
    mine.completion.complete();
}

QCoro::Task<void> MdnsService::browseMdns() {
    QPointer<MdnsService> self(this);
    const QString own = deps_.context.ownFingerprint();
    // The number and the own fingerprint are bound into the event handler for the whole session.
    // Resolved and lost events carrying an older number are ignored.
    const int generation = ++browseGeneration_;
    try {
        AvahiConnection* daemon = co_await connection();
        if (!self)
            co_return;
        auto browser = std::make_unique<MdnsBrowser>(*daemon, mdnsServiceType);
        browser->onEvent = [this, own, generation](MdnsBrowser::Event event, const MdnsSeenService& service) {
            onBrowserEvent(int(event), service, own, generation);
        };
        browser->start();
        browser_ = std::move(browser);
        deps_.addLog("[mDNS] Browsing " + mdnsServiceType);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCWarning(logMdns).noquote() << withError(QStringLiteral("Failed to start mDNS browse"),
                                                  errorText(error));
        deps_.addLog("[mDNS] Browse failed: " + errorText(error));
        browser_.reset();
    }
}

// The event travels as an int because the header only forward-declares MdnsBrowser and so cannot
// name its nested enum.
void MdnsService::onBrowserEvent(int event, const MdnsSeenService& service, const QString& ownFingerprint,
                                 int generation) {
    switch (MdnsBrowser::Event(event)) {
    case MdnsBrowser::Event::found:
        // A service that already has addresses needs no resolving. A throw from resolve() is
        // logged and costs only this service; browsing goes on.
        if (!service.hostAddresses.isEmpty() || !browser_)
            return;
        try {
            browser_->resolve(service);
        } catch (const std::exception& error) {
            qCWarning(logMdns).noquote()
                << withError("Failed to resolve mDNS service " + service.name, errorText(error));
            deps_.addLog("[mDNS] Resolve failed for " + service.name + ": " + errorText(error));
        }
        return;
    case MdnsBrowser::Event::resolved:
        // Not awaited: a QCoro task runs on after its handle is destroyed, and guarded() logs the
        // standard exceptions it ends with.
        guarded(onMdnsServiceResolved(service, ownFingerprint, generation), "verify " + service.name);
        return;
    case MdnsBrowser::Event::lost:
        onMdnsServiceLost(service, generation);
        return;
    case MdnsBrowser::Event::resolveFailed:
        deps_.addLog("[mDNS] Resolve failed for " + service.name);
        return;
    }
}

// The service and fingerprint are taken by value, since the caller's objects may be gone after the
// first suspension. A second sighting with a key already being verified waits for that
// verification and sends no hello of its own.
QCoro::Task<void> MdnsService::onMdnsServiceResolved(MdnsSeenService service, QString ownFingerprint,
                                                     int generation) {
    if (generation != browseGeneration_)
        co_return;
    const std::optional<MdnsSighting> sighting = MdnsSighting::read(service, ownFingerprint);
    if (!sighting)
        co_return;
    const std::optional<QString>& fingerprint = sighting->fingerprint;
    const QString& key = sighting->key;
    if (verifications_.contains(key)) {
        const Completion pending = verifications_.value(key).completion;
        co_await pending.wait();
        co_return;
    }
    QPointer<MdnsService> self(this);
    Pending mine{++nextToken_, Completion()};
    verifications_.insert(key, mine);
    // Held back until the entry is removed and the waiters are released, then rethrown. The
    // waiters themselves do not see it.
    std::exception_ptr failure;
    try {
        co_await verifyMdnsService(service, fingerprint, generation);
    } catch (...) {
        failure = std::current_exception();
    }
    // The map may have been cleared and refilled during the wait. If this run holds token 7 and a
    // new session stored token 9 under the same key, the newer entry must stay.
    if (self && verifications_.contains(key) && verifications_.value(key).token == mine.token)
        verifications_.remove(key);
    mine.completion.complete();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> MdnsService::verifyMdnsService(MdnsSeenService service, std::optional<QString> fingerprint,
                                                 int generation) {
    if (generation != browseGeneration_)
        co_return;
    const QStringList candidates = rankMdnsAddresses(service, fingerprint);
    if (candidates.isEmpty())
        co_return;
    // A listed device saves the hello only if its port and address both fit the sighting. One
    // known on port 5000 does not count for a service advertising 5001, which is then asked by
    // hello.
    const auto knownEndpoint = [&]() -> std::optional<Device> {
        if (!fingerprint || fingerprint->isEmpty())
            return std::nullopt;
        std::optional<Device> known = deps_.nearby.findDeviceByFingerprint(*fingerprint);
        if (known && known->port == service.port && candidates.contains(known->ip))
            return known;
        return std::nullopt;
    };
    if (const std::optional<Device> known = knownEndpoint()) {
        recordEndpoint(service, *known, fingerprint, true);
        co_return;
    }
    QPointer<MdnsService> self(this);
    // Addresses are tried one at a time in ranked order, and the first that answers ends the
    // search.
    for (const QString& ip : candidates) {
        if (generation != browseGeneration_)
            co_return;
        const std::optional<Device> device = co_await deps_.nearby.helloOnce(ip, service.port, fingerprint);
        if (!self || generation != browseGeneration_)
            co_return;
        if (device) {
            recordEndpoint(service, *device, fingerprint, false);
            co_return;
        }
        // Looked up again because the device may have entered the nearby list by another way while
        // the hello was waiting.
        if (const std::optional<Device> known = knownEndpoint()) {
            recordEndpoint(service, *known, fingerprint, true);
            co_return;
        }
    }
    deps_.addLog("[mDNS] Could not verify any endpoint for " + service.name + " in " +
                 candidates.join(QLatin1Char(',')));
}

void MdnsService::recordEndpoint(const MdnsSeenService& service, const Device& device,
                                 const std::optional<QString>& fingerprint, bool known) {
    if (service.port != device.port)
        deps_.addLog("[mDNS] " + service.name + " advertised port " + QString::number(service.port) +
                     ", but reported " + QString::number(device.port));
    const QString endpointFingerprint = fingerprint.value_or(device.fingerprint);
    // Address and port come from the device, not the advertisement: with 5000 advertised and 5001
    // reported, 5001 is stored, and a later loss forgets that port. The name is the key because
    // that is how onMdnsServiceLost() finds the entry; a newer result replaces the older one.
    verifiedEndpoints_.insert(service.name, MdnsEndpoint{device.ip, device.port, endpointFingerprint});
    const QString at = service.name + " at " + device.ip + ":" + QString::number(device.port);
    deps_.addLog(known ? "[mDNS] Using known endpoint " + at : "[mDNS] Verified " + at);
    deps_.nearby.markPassivePresence(endpointFingerprint, PresenceSource::mdns);
}

void MdnsService::onMdnsServiceLost(const MdnsSeenService& service, int generation) {
    if (generation != browseGeneration_)
        return;
    // A service that was seen but not verified has no entry, so its loss changes nothing and logs
    // nothing.
    const auto found = verifiedEndpoints_.find(service.name);
    if (found == verifiedEndpoints_.end())
        return;
    // Copied first, since erase() invalidates the iterator and the values are still needed for the
    // log and the nearby list.
    const MdnsEndpoint endpoint = *found;
    verifiedEndpoints_.erase(found);
    deps_.addLog("[mDNS] Lost " + service.name + " at " + endpoint.ip);
    deps_.nearby.forgetMdnsPresence(endpoint.fingerprint, endpoint.ip, endpoint.port);
}

QStringList MdnsService::rankMdnsAddresses(const MdnsSeenService& service,
                                           const std::optional<QString>& fingerprint) const {
    // Stays empty without a usable fingerprint or a listed device, so the ranking then works from
    // the service and the local addresses alone.
    std::optional<QString> knownIp;
    if (fingerprint && !fingerprint->isEmpty())
        if (const std::optional<Device> known = deps_.nearby.findDeviceByFingerprint(*fingerprint))
            knownIp = known->ip;
    return rankAddresses(service, deps_.context.localIps(), knownIp);
}

QCoro::Task<void> MdnsService::stopMdnsBrowse() {
    QPointer<MdnsService> self(this);
    // A start that is still waiting would otherwise install its browser after this stop.
    if (browseStart_) {
        const Completion pending = browseStart_->completion;
        co_await pending.wait();
        if (!self)
            co_return;
    }
    const bool existed = browser_ != nullptr;
    browseStart_.reset();
    browser_.reset();
    // Raised even when no browser existed, so verifications begun earlier end at their next check.
    // Those waiting on a cleared entry hold their own copy of its completion and are still
    // released.
    ++browseGeneration_;
    verifiedEndpoints_.clear();
    verifications_.clear();
    if (existed)
        deps_.addLog("[mDNS] Stopped browsing " + mdnsServiceType);
}
