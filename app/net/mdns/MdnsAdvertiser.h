#pragma once

#include <QMap>
#include <QMetaObject>
#include <QString>
#include <functional>

class AvahiConnection;
struct AvahiEntryGroup;

// One advertised DNS-SD service. When another device already holds the name, the service moves to
// Avahi's alternative name ("Name #2", ...) rather than staying unadvertised. While the daemon renames
// its host the service is withdrawn, and it is registered again once the daemon runs.
class MdnsAdvertiser {
public:
    // Called with the name that was taken and the name advertised from now on.
    std::function<void(const QString& taken, const QString& next)> onNameTaken;
    // Called when the daemon refuses the service after it was committed.
    std::function<void(const QString& error)> onFailed;

    MdnsAdvertiser(AvahiConnection& connection, QString name, QString type, int port,
                   QMap<QString, QString> txt);
    ~MdnsAdvertiser();
    MdnsAdvertiser(const MdnsAdvertiser&) = delete;
    MdnsAdvertiser& operator=(const MdnsAdvertiser&) = delete;

    // Registers the service with the daemon; throws MdnsError.
    void start();
    QString name() const { return name_; }

private:
    static void onGroupState(AvahiEntryGroup* group, int state, void* self);
    void addAndCommit();
    void followDaemon();

    AvahiConnection& connection_;
    QString name_;
    QString type_;
    int port_;
    QMap<QString, QString> txt_;
    AvahiEntryGroup* group_ = nullptr;
    QMetaObject::Connection daemonState_;
};
