/*
 * Runs the server's life cycle as coroutines. A start builds a fresh router, binds, probes the
 * server over HTTPS and only then publishes the state; a stop ends sessions, then the companion,
 * then the server. Other calls can run at each co_await, so server_ is checked again after the
 * probe.
 */
#include "net/server/ServerNotifier.h"

#include "core/ConsoleLog.h"
#include "net/Loggers.h"
#include "net/guards/RequestGuards.h"
#include "net/server/HttpsServer.h"
#include "net/server/ReadinessProbe.h"

#include <exception>

ServerNotifier::ServerNotifier(Dependencies dependencies, QObject* parent)
    : Notifier(std::nullopt, parent)
    , deps_(std::move(dependencies)) {}

// Defined here because server_ needs the complete HttpsServer type. Being declared after deps_, it
// is destroyed first, before the route groups its handlers use.
ServerNotifier::~ServerNotifier() = default;

QCoro::Task<std::optional<ServerState>> ServerNotifier::startServer(QString alias, int port) {
    if (state() || server_) {
        qCInfo(logServer) << "Server already running.";
        co_return std::nullopt;
    }
    alias = alias.trimmed();
    if (alias.isEmpty())
        alias = deps_.setup.defaultDeviceName();
    // Port 0 does not pick a free port here: like 70000, it becomes 41291.
    if (port < 1 || port > 65535)
        port = defaultPort;

    const auto [certificate, key] = deps_.setup.identity();
    // Goes both to the routes and to the probe, which gets its 412 only when the two match.
    const QString fingerprint = certificateFingerprint(certificate);
    auto router = std::make_shared<Router>();
    const ServerStart start{alias, fingerprint, port};
    for (const auto& group : deps_.routeGroups)
        group->registerRoutes(*router, start);

    qCInfo(logServer) << "Starting server...";
    auto server =
        std::make_unique<HttpsServer>(router, serverTlsConfiguration(certificate, key), deps_.limits);
    // A failed bind throws while the server is still local, so server_ stays empty and a later
    // start is possible.
    server->listen(deps_.bindAddress, quint16(port));
    // Until the probe answers, a second start must see this one.
    server_ = std::move(server);
    QPointer<HttpsServer> guard = server_.get();
    try {
        co_await awaitServerReady(fingerprint, port);
    } catch (...) {
        // A stop during the probe may have removed this server, and another start may have put a
        // new one in place; only our own is closed.
        if (guard && server_.get() == guard) {
            server_->close();
            server_.reset();
        }
        throw;
    }
    if (!guard || server_.get() != guard)
        throw ServerNotReadyError("HTTPS server was stopped while starting");

    ServerState next{guard, alias, port, std::nullopt};
    // Published before the companion starts; a std::exception from it is logged and the server
    // keeps running.
    setState(next);
    qCInfo(logServer).noquote() << QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port);
    if (deps_.companion) {
        try {
            co_await deps_.companion->afterStart(port);
        } catch (const std::exception& error) {
            qCWarning(logServer).noquote()
                << withError(QStringLiteral("Starting discovery failed"), QString::fromUtf8(error.what()));
        }
    }
    co_return next;
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::startServerFromSettings() {
    const auto [alias, port] = deps_.setup.settings();
    co_return co_await startServer(alias, port);
}

QCoro::Task<void> ServerNotifier::stopServer(bool skipSessions) {
    qCInfo(logServer) << "Stopping server...";
    std::exception_ptr first;
    if (!skipSessions && deps_.endSessions) {
        try {
            co_await deps_.endSessions();
        } catch (...) {
            first = std::current_exception();
        }
    }
    if (deps_.companion) {
        try {
            co_await deps_.companion->beforeStop();
        } catch (...) {
            // Keeps the earliest failure: if both steps throw, the one from endSessions is
            // rethrown.
            if (!first)
                first = std::current_exception();
        }
    }
    // Checked apart from the state, because a server still being probed has no state yet.
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (state())
        setState(std::nullopt);
    qCInfo(logServer) << "Server stopped.";
    if (first)
        std::rethrow_exception(first);
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::restartServer() {
    // A failure rethrown by the stop ends the restart here, with the server closed and no new
    // start.
    co_await stopServer();
    co_return co_await startServerFromSettings();
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::restartServerWith(QString alias, int port) {
    co_await stopServer();
    co_return co_await startServer(alias, port);
}

void ServerNotifier::setPairFingerprint(std::optional<QString> fingerprint) {
    if (!state())
        return;
    // Changes a copy and publishes it through setState; each start begins with no fingerprint set.
    ServerState next = *state();
    next.pairFingerprint = std::move(fingerprint);
    setState(next);
}
