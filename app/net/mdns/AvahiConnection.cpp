/*
 * Runs an Avahi client on the Qt event loop and turns its state callback into signals. open()
 * creates the object first, because Avahi is given its address for the callback; onClientState()
 * then stores each state for the other methods to read.
 */
#include "net/mdns/AvahiConnection.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QPointer>
#include <avahi-client/client.h>
#include <avahi-common/error.h>

AvahiConnection::AvahiConnection() = default;

AvahiConnection::~AvahiConnection() {
    // Freed here, while poll_ still exists, because the client releases its watches and timeouts
    // through that poll.
    if (client_)
        avahi_client_free(client_);
}

std::unique_ptr<AvahiConnection> AvahiConnection::open() {
    std::unique_ptr<AvahiConnection> connection(new AvahiConnection);
    int error = 0;
    AvahiClient* client = avahi_client_new(
        connection->poll_.poll(), AvahiClientFlags(0),
        [](AvahiClient* c, AvahiClientState state, void* self) { onClientState(c, int(state), self); },
        connection.get(), &error);
    if (!client)
        throw MdnsError::fromCode(error);
    connection->client_ = client;
    return connection;
}

// Can run inside avahi_client_new, before client_ is set, so the error is read from the client
// argument.
void AvahiConnection::onClientState(AvahiClient* client, int state, void* self) {
    auto* connection = static_cast<AvahiConnection*>(self);
    connection->state_ = state;
    if (state == AVAHI_CLIENT_FAILURE)
        Q_EMIT connection->failed(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
    Q_EMIT connection->stateChanged();
}

bool AvahiConnection::running() const {
    return state_ == AVAHI_CLIENT_S_RUNNING;
}

bool AvahiConnection::registering() const {
    return state_ == AVAHI_CLIENT_S_REGISTERING || state_ == AVAHI_CLIENT_S_COLLISION;
}

QString AvahiConnection::lastError() const {
    return QString::fromUtf8(avahi_strerror(avahi_client_errno(client_)));
}

QCoro::Task<void> AvahiConnection::waitUntilRunning(std::chrono::milliseconds limit) {
    QPointer<AvahiConnection> self(this);
    QElapsedTimer waited;
    waited.start();
    // Each state change wakes the loop and the remaining time is worked out anew: with a limit of
    // 5000 ms and 1200 ms gone, the next wait lasts at most 3800 ms. The QPointer is tested first
    // because the connection can be destroyed during the wait.
    while (self && !running()) {
        if (state_ == AVAHI_CLIENT_FAILURE)
            throw MdnsError(lastError().toStdString());
        const auto left = limit - std::chrono::milliseconds(waited.elapsed());
        if (left.count() <= 0)
            throw MdnsError("The mDNS daemon did not become ready");
        co_await qCoro(this, &AvahiConnection::stateChanged, left);
    }
    if (!self)
        throw MdnsError("The mDNS connection was closed");
}
