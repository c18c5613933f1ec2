#pragma once

#include "net/mdns/MdnsSeenService.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <set>

class AvahiConnection;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

// Browses one DNS-SD service type and resolves what it finds to IPv4 addresses and TXT attributes.
// A service seen on several interfaces or protocols is reported lost only when its last instance goes.
class MdnsBrowser {
public:
    enum class Event { found, resolved, lost, resolveFailed };
    std::function<void(Event event, const MdnsSeenService& service)> onEvent;

    MdnsBrowser(AvahiConnection& connection, QString type);
    ~MdnsBrowser();
    MdnsBrowser(const MdnsBrowser&) = delete;
    MdnsBrowser& operator=(const MdnsBrowser&) = delete;

    // Throws MdnsError.
    void start();
    // Starts resolving a found service; a resolved or resolve-failed event follows. Throws MdnsError.
    void resolve(const MdnsSeenService& service);

private:
    static void onBrowse(AvahiServiceBrowser*, int interface, int protocol, int event, const char* name,
                         const char* type, const char* domain, void* self);
    static void onResolve(AvahiServiceResolver* resolver, int interface, int protocol, int event,
                          const char* name, const char* type, const char* domain, const char* hostName,
                          const void* address, quint16 port, void* txt, void* self);
    void emitEvent(Event event, const MdnsSeenService& service);

    AvahiConnection& connection_;
    QString type_;
    AvahiServiceBrowser* browser_ = nullptr;
    std::set<AvahiServiceResolver*> resolvers_;
    QHash<QString, QSet<QString>> instances_; // service name -> "interface/protocol"
};
