/*
 * Browses one service type and resolves single services on request, reporting both through
 * onEvent. After start(), onBrowse() turns Avahi's events into found and lost, and instances_
 * remembers where each name is visible. resolve() starts a one-time lookup, which onResolve() ends
 * with resolved or resolveFailed. resolvers_ holds the lookups still running, so that either
 * onResolve() or the destructor frees them. The connection must outlive this object.
 */
#include "net/mdns/MdnsBrowser.h"

#include "net/mdns/AvahiConnection.h"
#include "net/mdns/MdnsSighting.h"

#include <avahi-client/lookup.h>
#include <avahi-common/address.h>

MdnsBrowser::MdnsBrowser(AvahiConnection& connection, QString type)
    : connection_(connection)
    , type_(std::move(type)) {}

MdnsBrowser::~MdnsBrowser() {
    // Lookups that have not answered yet are ended here, so their callbacks cannot reach the
    // destroyed browser.
    for (AvahiServiceResolver* resolver : resolvers_)
        avahi_service_resolver_free(resolver);
    if (browser_)
        avahi_service_browser_free(browser_);
}

void MdnsBrowser::start() {
    browser_ = avahi_service_browser_new(
        connection_.client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.toUtf8().constData(), nullptr,
        AvahiLookupFlags(0),
        [](AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
           const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
           void* self) { onBrowse(b, interface, protocol, int(event), name, type, domain, self); },
        this);
    if (!browser_)
        throw MdnsError(connection_.lastError().toStdString());
}

void MdnsBrowser::emitEvent(Event event, const MdnsSeenService& service) {
    if (onEvent)
        onEvent(event, service);
}

void MdnsBrowser::onBrowse(AvahiServiceBrowser*, int interface, int protocol, int event, const char* name,
                           const char* type, const char* domain, void* self) {
    auto* browser = static_cast<MdnsBrowser*>(self);
    // Only these two events concern a single service; the others leave before name, type and
    // domain are read.
    if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
        return;
    MdnsSeenService service;
    service.name = QString::fromUtf8(name);
    service.type = QString::fromUtf8(type);
    service.domain = QString::fromUtf8(domain);
    service.interfaceIndex = interface;
    service.protocol = protocol;
    // Avahi reports a service once for each interface and protocol it is seen on, so this pair
    // tells the sightings apart.
    const QString instance = QString::number(interface) + QLatin1Char('/') + QString::number(protocol);
    if (event == AVAHI_BROWSER_NEW) {
        // A name that is already known is announced as found again when it appears on a further
        // interface or protocol.
        browser->instances_[service.name].insert(instance);
        browser->emitEvent(Event::found, service);
        return;
    }
    auto known = browser->instances_.find(service.name);
    if (known == browser->instances_.end() || !known->remove(instance))
        return;
    // With the sightings 2/0 and 2/1, removing 2/0 leaves the set filled and reports nothing;
    // removing 2/1 empties it and reports lost.
    if (known->isEmpty()) {
        browser->instances_.erase(known);
        browser->emitEvent(Event::lost, service);
    }
}

void MdnsBrowser::resolve(const MdnsSeenService& service) {
    // AVAHI_PROTO_INET asks for an IPv4 address, whichever protocol the service was seen on.
    AvahiServiceResolver* resolver = avahi_service_resolver_new(
        connection_.client(), service.interfaceIndex, service.protocol, service.name.toUtf8().constData(),
        service.type.toUtf8().constData(), service.domain.toUtf8().constData(), AVAHI_PROTO_INET,
        AvahiLookupFlags(0),
        [](AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol protocol, AvahiResolverEvent event,
           const char* name, const char* type, const char* domain, const char* hostName,
           const AvahiAddress* address, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
           void* self) {
            onResolve(r, interface, protocol, int(event), name, type, domain, hostName, address, port, txt,
                      self);
        },
        this);
    if (!resolver)
        throw MdnsError(connection_.lastError().toStdString());
    resolvers_.insert(resolver);
}

void MdnsBrowser::onResolve(AvahiServiceResolver* resolver, int interface, int protocol, int event,
                            const char* name, const char* type, const char* domain, const char* hostName,
                            const void* address, quint16 port, void* txt, void* self) {
    auto* browser = static_cast<MdnsBrowser*>(self);
    MdnsSeenService service;
    service.name = QString::fromUtf8(name);
    service.type = QString::fromUtf8(type);
    service.domain = QString::fromUtf8(domain);
    service.interfaceIndex = interface;
    service.protocol = protocol;
    // An Avahi resolver keeps watching and can report again, so it is freed after its first event.
    const auto finish = [browser, resolver] {
        browser->resolvers_.erase(resolver);
        avahi_service_resolver_free(resolver);
    };
    if (event != AVAHI_RESOLVER_FOUND) {
        finish();
        browser->emitEvent(Event::resolveFailed, service);
        return;
    }
    service.port = port;
    service.hostName = QString::fromUtf8(hostName);
    char text[AVAHI_ADDRESS_STR_MAX];
    // Without a printable address the service still counts as resolved, just with no host address
    // added here.
    if (address && avahi_address_snprint(text, sizeof text, static_cast<const AvahiAddress*>(address)))
        service.hostAddresses.append(QString::fromUtf8(text));
    QList<QByteArray> strings;
    // The size is taken from Avahi, so a zero byte inside a value does not cut it short.
    for (auto* item = static_cast<AvahiStringList*>(txt); item; item = avahi_string_list_get_next(item))
        strings.append(QByteArray(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                                  qsizetype(avahi_string_list_get_size(item))));
    service.txt = txtAttributes(strings);
    // Everything is copied by now, so Avahi's arguments are not needed after the free; the event
    // comes last, when the browser no longer holds the resolver.
    finish();
    browser->emitEvent(Event::resolved, service);
}
