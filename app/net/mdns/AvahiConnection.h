#pragma once

#include "net/mdns/AvahiQtPoll.h"
#include "net/mdns/MdnsError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

struct AvahiClient;

// One connection to the avahi-daemon over the system D-Bus.
class AvahiConnection : public QObject {
    Q_OBJECT
public:
    // Connects at once; throws MdnsError (for example "Daemon not running") when no daemon answers.
    static std::unique_ptr<AvahiConnection> open();
    ~AvahiConnection() override;

    AvahiClient* client() const { return client_; }
    bool running() const;
    // The daemon is (re)registering its host name: published services must be withdrawn until it runs.
    bool registering() const;
    // Completes once the daemon serves requests; throws when it fails or takes longer than the limit.
    QCoro::Task<void> waitUntilRunning(std::chrono::milliseconds limit);
    // Avahi's text for the client's last error.
    QString lastError() const;

Q_SIGNALS:
    void stateChanged();
    // The daemon went away or refused this client; the connection is unusable afterwards.
    void failed(const QString& error);

private:
    AvahiConnection();
    static void onClientState(AvahiClient* client, int state, void* self);

    AvahiQtPoll poll_;
    AvahiClient* client_ = nullptr;
    int state_ = -1;
};
