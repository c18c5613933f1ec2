// One discovering installation, reduced to its announcements: runs the multicast and mDNS services with
// a given fingerprint, port and name, and prints on standard output what they see, one line each:
//   READY
//   SEEN <multicast|mdns> <ip> <port> <fingerprint> at <ms since start>
//   REMOVED <ip> <fingerprint>
//   LOG <network log line>
// SIGTERM or SIGINT sends the exit announcement and ends the program.

#include "core/SettingsState.h"
#include "net/mdns/MdnsService.h"
#include "net/multicast/MulticastService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <unistd.h>

namespace {

int signalPipe[2];

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void print(const QString& line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}

QCoro::Task<void> startDiscovery(MulticastService& multicast, MdnsService& mdns, bool multicastOn,
                                 bool mdnsOn, int port) {
    if (multicastOn) {
        co_await multicast.startMulticastListener();
        multicast.sendAnnouncement(true, true);
    }
    if (mdnsOn) {
        co_await mdns.startMdnsAdvertise(port);
        co_await mdns.startMdnsBrowse();
    }
    print(QStringLiteral("READY"));
}

QCoro::Task<void> leave(MulticastService& multicast, MdnsService& mdns) {
    co_await mdns.stopMdnsAdvertise();
    co_await mdns.stopMdnsBrowse();
    co_await multicast.sendAnnouncement(false, false, true);
    co_await multicast.stopMulticastListener();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"fingerprint", "This device's fingerprint.", "hex"},
                       {"port", "The TCP port announced.", "port", "41291"},
                       {"name", "The device name advertised.", "name", "Vistaro"},
                       {"multicast", "Multicast discovery on or off.", "on|off", "on"},
                       {"mdns", "mDNS discovery on or off.", "on|off", "on"}});
    parser.process(app);

    SettingsState settings;
    settings.deviceName = parser.value("name");
    settings.port = parser.value("port").toInt();
    const QString fingerprint = parser.value("fingerprint");
    const bool multicastOn = parser.value("multicast") == "on";
    const bool mdnsOn = parser.value("mdns") == "on";
    QMap<QString, QString> listed; // ip -> fingerprint
    QElapsedTimer clock;
    clock.start();

    const auto addLog = [](const QString& line) { print("LOG " + line); };
    const auto seen = [&listed, &clock](const char* how, const QString& ip, int port, const QString& fp) {
        listed.insert(ip, fp);
        print(QStringLiteral("SEEN %1 %2 %3 %4 at %5")
                  .arg(QLatin1String(how), ip, QString::number(port), fp, QString::number(clock.elapsed())));
        return Device{ip, port, fp, QStringLiteral("Peer"), std::nullopt, DeviceType::windows};
    };

    MulticastService multicast({
        .settings = [&settings] { return settings; },
        .ownFingerprint = [fingerprint] { return fingerprint; },
        .serverPort = [&settings]() -> std::optional<int> { return settings.port; },
        .discoverable = [] { return true; },
        .addLog = addLog,
        .removeNearbyDevice =
            [&listed](const QString& ip, const std::optional<QString>& fp) {
                if (!listed.contains(ip) || (fp && fp->compare(listed.value(ip), Qt::CaseInsensitive) != 0))
                    return false;
                print("REMOVED " + ip + " " + listed.take(ip));
                return true;
            },
        .markPassivePresence = [](const QString&, PresenceSource) {},
        .helloOnce = [seen](QString ip, int port,
                            std::optional<QString> fp) -> QCoro::Task<std::optional<Device>> {
            co_return seen("multicast", ip, port, fp.value_or(QString()));
        },
        .systemInterfaces = {},
    });
    MdnsService mdns({
        .settings = [&settings] { return settings; },
        .ownFingerprint = [fingerprint] { return fingerprint; },
        .localIps =
            [] {
                QStringList ips;
                for (const QHostAddress& address : QNetworkInterface::allAddresses())
                    if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                        ips.append(address.toString());
                return ips;
            },
        .addLog = addLog,
        .findDeviceByFingerprint = [](const QString&) -> std::optional<Device> { return std::nullopt; },
        .helloOnce = [seen](QString ip, int port,
                            std::optional<QString> fp) -> QCoro::Task<std::optional<Device>> {
            co_return seen("mdns", ip, port, fp.value_or(QString()));
        },
        .markPassivePresence = [](const QString&, PresenceSource) {},
        .forgetMdnsPresence = [](const QString& fp, const QString& ip,
                                 int) { print("FORGOTTEN " + ip + " " + fp); },
    });

    if (::pipe(signalPipe) != 0)
        return 2;
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, [&] {
        quitNotifier.setEnabled(false);
        leave(multicast, mdns);
    });

    startDiscovery(multicast, mdns, multicastOn, mdnsOn, settings.port);
    return app.exec();
}
