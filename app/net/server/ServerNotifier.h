#pragma once

#include "core/Notifier.h"
#include "net/http/RouteGroup.h"
#include "net/server/ServerLimits.h"
#include "net/server/ServerState.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HttpsServer;

// Owns the one HTTPS server of this installation: starts it with our certificate, checks that it
// answers, publishes ServerState (nothing while stopped), and stops and restarts it on request.
class ServerNotifier : public Notifier<std::optional<ServerState>> {
public:
    struct Dependencies {
        // This device's certificate and key.
        std::function<std::pair<QSslCertificate, QSslKey>()> identity;
        // The name used when the given one is blank.
        std::function<QString()> defaultDeviceName;
        // The settings' device name and port, for starts without explicit values.
        std::function<std::pair<QString, int>()> settings;
        // Route groups in registration order; created once, so their limiters survive restarts.
        std::vector<std::unique_ptr<RouteGroup>> routeGroups;
        // Steps of stopping that other subsystems own (ending sessions, stopping mDNS), run guarded.
        std::function<QCoro::Task<void>()> endSessions;
        std::function<QCoro::Task<void>(int port)> afterStart;
        std::function<QCoro::Task<void>()> beforeStop;
        ServerLimits limits;
        QHostAddress bindAddress = QHostAddress::AnyIPv4;
    };

    static constexpr int defaultPort = 41291;

    explicit ServerNotifier(Dependencies dependencies, QObject* parent = nullptr);
    ~ServerNotifier() override;

    // The new state, or nothing when a server already runs. Bind and readiness failures propagate.
    QCoro::Task<std::optional<ServerState>> startServer(QString alias, int port);
    QCoro::Task<std::optional<ServerState>> startServerFromSettings();
    // Every step runs even when an earlier one failed; the first failure is rethrown at the end.
    QCoro::Task<void> stopServer(bool skipSessions = false);
    QCoro::Task<std::optional<ServerState>> restartServer();
    QCoro::Task<std::optional<ServerState>> restartServerWith(QString alias, int port);

    // Sets or clears the device whose pairing request waits for the user.
    void setPairFingerprint(std::optional<QString> fingerprint);

private:
    Dependencies deps_;
    std::unique_ptr<HttpsServer> server_;
};
