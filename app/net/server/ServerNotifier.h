#pragma once

#include "core/Notifier.h"
#include "net/http/RouteGroup.h"
#include "net/server/ServerCompanion.h"
#include "net/server/ServerLimits.h"
#include "net/server/ServerSetup.h"
#include "net/server/ServerState.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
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
        ServerSetup& setup;
        // Route groups in registration order; created once, so their limiters survive restarts.
        std::vector<std::unique_ptr<RouteGroup>> routeGroups{};
        // Ending the webcam sessions, the first step of a stop unless skipped; run guarded.
        std::function<QCoro::Task<void>()> endSessions{};
        // What starts and stops with the server (mDNS); none when nothing does.
        ServerCompanion* companion = nullptr;
        ServerLimits limits{};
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
