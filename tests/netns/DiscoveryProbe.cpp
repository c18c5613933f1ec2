// One installation's discovery, built from the real state container: preferences in a folder of its
// own, a fresh identity, the HTTPS server, the network state read from the system, the scan trigger
// with multicast, mDNS and scans wired as in the program. It prints on standard output:
//   STARTING                                      (identity made; start-up begins, timings count from here)
//   READY <fingerprint>                           (server running, start-up scan started)
//   LISTED <ip> <port> <fingerprint> <alias> at <ms since STARTING>
//   UNLISTED <ip> <fingerprint> at <ms since STARTING>
//   LOG <network log line>
// SIGUSR1 runs the scan of the devices screen's scan button. SIGTERM or SIGINT sends the exit
// announcement, as quitting does, and ends the program.

#include "core/DeviceInfo.h"
#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"
#include "core/RunnerChannelProvider.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/CertificateFactory.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "wiring/MulticastProviders.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/ScanTriggerProvider.h"
#include "wiring/ServerProvider.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <unistd.h>

namespace {

int signalPipe[2];

void onSignal(int number) {
    const char byte = char(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void print(const QString& line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// The start-up tasks' share of discovery: network state, server, the start-up scan. The trigger is
// there before the network state is first known, so that state starts the multicast listener.
QCoro::Task<void> start(Container* container, bool subnetScan) {
    ScanTrigger& trigger = container->read(scanTriggerProvider);
    co_await container->read(networkInfoProvider).watch();
    co_await container->read(serverProvider).startServerFromSettings();
    print("READY " + container->read(securityContextProvider).state().certificateHash);
    co_await trigger.smartScan(true);
    if (subnetScan)
        co_await trigger.triggerSmartScan();
}

QCoro::Task<void> quit(Container* container) {
    co_await container->read(multicastDiscoveryProvider).sendExitAnnouncement();
    QCoreApplication::quit();
}

// Prints every change of the nearby list as entries that appeared or changed and entries that went.
void printChanges(const QList<Device>& before, const QList<Device>& after, qint64 at) {
    QMap<QString, Device> old;
    for (const Device& device : before)
        old.insert(device.ip, device);
    for (const Device& device : after) {
        const auto found = old.constFind(device.ip);
        if (found == old.constEnd() || !(*found == device))
            print(QStringLiteral("LISTED %1 %2 %3 %4 at %5")
                      .arg(device.ip, QString::number(device.port), device.fingerprint, device.alias,
                           QString::number(at)));
        old.remove(device.ip);
    }
    for (const Device& gone : std::as_const(old))
        print(QStringLiteral("UNLISTED %1 %2 at %3").arg(gone.ip, gone.fingerprint, QString::number(at)));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"data", "The folder of this installation's files.", "folder"},
                       {"port", "The HTTPS port (and the multicast port).", "port", "41291"},
                       {"name", "The device name.", "name", "Vistaro"},
                       {"multicast", "Multicast discovery on or off.", "on|off", "on"},
                       {"mdns", "mDNS discovery on or off.", "on|off", "on"},
                       {"subnet-scan", "Scan the local subnets once started, as the scan button does."}});
    parser.process(app);
    const QDir data(parser.value("data"));
    if (parser.value("data").isEmpty() || !data.mkpath(QStringLiteral(".")))
        return 2;

    PreferencesStore preferences = PreferencesStore::open(data.filePath(QStringLiteral("preferences.json")));
    preferences.setString(PreferenceKeys::alias, parser.value("name"));
    preferences.setInt(PreferenceKeys::port, parser.value("port").toInt());
    preferences.setBool(PreferenceKeys::multicastScan, parser.value("multicast") == "on");
    preferences.setBool(PreferenceKeys::mdnsScan, parser.value("mdns") == "on");
    preferences.setBool(PreferenceKeys::fullNetScan, true);
    auto persistence =
        std::make_shared<PersistenceService>(std::move(preferences), data.filePath(QStringLiteral("Records")),
                                             data.filePath(QStringLiteral("capture-temp")), LocaleControl{});
    // No host program: its interface list is unavailable, so the system's list is read instead.
    MethodChannel runner(QStringLiteral("vistaro/runner"));
    Container container({
        Container::overrideWith(persistenceProvider, persistence),
        Container::overrideWith(deviceRawInfoProvider,
                                std::make_shared<DeviceInfo>(thisPlatformDeviceInfo())),
        runnerChannelOverride(runner),
        Container::overrideWith(securityContextProvider, std::make_shared<SecurityContextNotifier>(
                                                             CertificateFactory::createSecurityContext())),
    });
    print(QStringLiteral("STARTING"));
    QElapsedTimer clock;
    clock.start();

    NearbyDevicesNotifier& nearby = container.read(nearbyDevicesProvider);
    auto listed = std::make_shared<QList<Device>>();
    QObject::connect(&nearby, &NotifierBase::changed, &app, [&nearby, &clock, listed] {
        printChanges(*listed, nearby.state().devices, clock.elapsed());
        *listed = nearby.state().devices;
    });
    NetworkLogNotifier& networkLog = container.read(networkLogProvider);
    QObject::connect(&networkLog, &NotifierBase::changed, &app, [&networkLog] {
        if (!networkLog.state().isEmpty())
            print("LOG " + networkLog.state().last().log);
    });

    if (::pipe(signalPipe) != 0)
        return 2;
    QSocketNotifier signals(signalPipe[0], QSocketNotifier::Read);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGUSR1, onSignal);
    Container* state = &container;
    QObject::connect(&signals, &QSocketNotifier::activated, &app, [&signals, state] {
        char number = 0;
        if (::read(signalPipe[0], &number, 1) != 1)
            return;
        if (number == SIGUSR1) {
            state->read(scanTriggerProvider).triggerSmartScan();
            return;
        }
        signals.setEnabled(false);
        quit(state);
    });

    start(&container, parser.isSet("subnet-scan"));
    return app.exec();
}
