// A small server program for tests that need the API in a process of its own: it serves the real
// router and handlers with the given certificate and paired devices, and prints "READY <port>" once
// its own readiness probe has passed.
#include "NetTestSupport.h"
#include "TestSessionEngine.h"
#include "captures/api/ArtifactReceiveHandlers.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairRoutes.h"
#include "net/server/ServerNotifier.h"
#include "session/api/SessionRoutes.h"
#include "startup/ShowRoutes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// An unreadable path ends the process through qFatal, so callers need no error check: a returned
// array is what the file held.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Runs as a coroutine beside main's event loop, so `server` must outlive it; the port is passed by
// value and lives in the coroutine's frame.
QCoro::Task<void> run(ServerNotifier& server, int port) {
    try {
        auto state = co_await server.startServer(QStringLiteral("Test Server"), port);
        // Prints the port from the server's state, not the one asked for, as the reader of this
        // line needs the port really in use.
        std::printf("READY %d\n", state->port);
        // Standard output to a pipe is buffered in blocks, so without the flush a parent process
        // waiting for READY could wait for ever.
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({QStringLiteral("cert"), QStringLiteral("certificate PEM"), QStringLiteral("path")});
    options.addOption({QStringLiteral("key"), QStringLiteral("private key PEM"), QStringLiteral("path")});
    options.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port")});
    options.addOption({QStringLiteral("paired"), QStringLiteral("<pair id>,<fingerprint> of a paired device"),
                       QStringLiteral("entry")});
    options.process(app);

    // Each --paired value is cut at its commas: "p1,ab12" gives the id p1 and the fingerprint
    // ab12. The remaining fields are the same for each entry.
    QStringList stored;
    for (const QString& entry : options.values(QStringLiteral("paired"))) {
        FavoriteDevice device;
        device.id = entry.section(u',', 0, 0);
        device.fingerprint = entry.section(u',', 1, 1);
        device.ip = QStringLiteral("127.0.0.1");
        device.port = 1;
        device.alias = QStringLiteral("peer");
        device.pairId = QStringLiteral("ffffffffffffffffffffffffffffffff");
        stored.append(QString::fromUtf8(encodeFavoriteDevice(device)));
    }
    // The reader returns its own copy of the list from the command line and the writer drops what
    // it gets, so nothing is stored beyond this process.
    FavoriteDevicesNotifier favorites({[stored] { return stored; }, [](const QStringList&) {}});

    const QSslCertificate certificate(readFile(options.value(QStringLiteral("cert"))));
    const QSslKey key(readFile(options.value(QStringLiteral("key"))), QSsl::Rsa);
    FixedServerSetup setup(std::pair(certificate, key), QStringLiteral("Test Server"),
                           ServerNotifier::defaultPort, QStringLiteral("My Device"));
    TestSessionEngine sessions(favorites, certificate, key);
    ServerNotifier::Dependencies deps{.setup = setup};
    deps.routeGroups.push_back(
        std::make_unique<DiscoveryRoutes>(DiscoveryRoutes::Options{QStringLiteral("Linux")}));
    deps.routeGroups.push_back(std::make_unique<PairRoutes>(&notBuiltRoute));
    deps.routeGroups.push_back(std::make_unique<ShowRoutes>(&notBuiltRoute));
    deps.routeGroups.push_back(std::make_unique<SessionRoutes>(sessions.engine, favorites));
    // No artifact reaches a receiver here: a request that proves itself would fail with a server error.
    deps.routeGroups.push_back(std::make_unique<ArtifactReceiveHandlers>(
        []() -> ArtifactFollowUp& { throw std::logic_error("this server receives no artifacts"); },
        favorites));
    // Declared last, so the server is destroyed before the setup, devices and session engine its
    // routes were built with.
    ServerNotifier server(std::move(deps));
    // Starts from the event loop because QCoreApplication::exit has no effect before exec runs,
    // and a failed start relies on it.
    QTimer::singleShot(0, [&] { run(server, options.value(QStringLiteral("port")).toInt()); });
    return app.exec();
}
