#pragma once

#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace e2e {

// Generous limits: three sanitizer builds of the program share a busy machine, where a start alone
// may take most of a minute.
inline constexpr int startLimitMs = 90000;
inline constexpr int answerLimitMs = 20000;

// One running program with its own data folders, its port written into its preferences before it
// starts (discovery by multicast and mDNS off: nothing leaves the loopback), and its automation
// channel. It can be stopped and started again on the same folders.
class Instance {
public:
    // `prepare` adds to the preferences stored before the first start; `program` is the program file
    // started, the build tree's unless an installed one is given. It runs in its own home folder.
    Instance(const QString& name, std::optional<int> pairingLimitMs = std::nullopt,
             const std::function<void(PreferencesStore&)>& prepare = {},
             const QString& program = QStringLiteral(LUMIVIEW_PATH))
        : name_(name)
        , program_(program)
        , port_(freePort()) {
        QDir().mkpath(supportFolder());
        {
            PreferencesStore preferences = PreferencesStore::open(preferencesPath());
            preferences.setString(PreferenceKeys::alias, name);
            if (prepare)
                prepare(preferences);
        }
        writeNetworkPreferences();

        QProcessEnvironment environment = programEnvironment(home_.path());
        environment.insert(QStringLiteral("VISTARO_AUTOMATION_SOCKET"), socketPath());
        if (pairingLimitMs)
            environment.insert(QStringLiteral("VISTARO_TEST_PAIRING_LIMIT_MS"),
                               QString::number(*pairingLimitMs));
        // All instances share 127.0.0.1, and the test asks again right after a refusal: the
        // per-address cooldown that follows a refusal is shortened to nothing.
        environment.insert(QStringLiteral("VISTARO_TEST_PAIRING_COOLDOWN_MS"), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setWorkingDirectory(home_.path());
        start();
    }

    // Starts the program (again) on its folders; the output of an earlier run is dropped.
    void start() {
        log_.clear();
        process_.start(program_, {});
    }

    // The port this one serves on and discovery off, into its stored preferences (before a start).
    void writeNetworkPreferences() {
        PreferencesStore preferences = PreferencesStore::open(preferencesPath());
        preferences.setInt(PreferenceKeys::port, port_);
        preferences.setBool(PreferenceKeys::multicastScan, false);
        preferences.setBool(PreferenceKeys::mdnsScan, false);
        preferences.setBool(PreferenceKeys::fullNetScan, false);
    }

    // Where the program keeps its preferences and records.
    QString supportFolder() const { return home_.filePath(QStringLiteral("data/Vistaro/Vistaro")); }
    QString preferencesPath() const { return supportFolder() + QStringLiteral("/preferences.json"); }

    // The port the test expects it on from now on (after the program was moved to another).
    void setPort(int port) { port_ = port; }

    ~Instance() {
        if (process_.state() != QProcess::NotRunning)
            stop();
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Asks the program to end as the system does; its exit code, -1 when it did not end.
    int stop() {
        // A program that has already ended has no pid: kill(0) would end the test runner's whole group.
        if (const qint64 pid = process_.processId(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!process_.waitForFinished(60000))
            return -1;
        output();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    // Running, serving on its port and listening on its channel.
    bool waitReady() {
        return waitUntil(
                   [&] {
                       output();
                       return process_.state() == QProcess::NotRunning ||
                              (log_.contains("Server started.") &&
                               log_.contains("Automation channel listening"));
                   },
                   startLimitMs) &&
               process_.state() == QProcess::Running;
    }

    const QByteArray& output() {
        log_ += process_.readAll();
        return log_;
    }

    QString socketPath() const { return home_.filePath(QStringLiteral("automation.sock")); }
    // The folder that stands for the user's home.
    QString homeFolder() const { return home_.path(); }
    qint64 processId() const { return process_.processId(); }
    int port() const { return port_; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    const QString& name() const { return name_; }

    // Sends a command and leaves the answer for later (the command may wait for another program).
    std::unique_ptr<QLocalSocket> send(const QJsonObject& command) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(socketPath());
        if (!socket->waitForConnected(5000))
            return nullptr;
        socket->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
        return socket;
    }

    static QJsonObject answerOf(QLocalSocket* socket, int limitMs = answerLimitMs) {
        if (!socket)
            return QJsonObject{{QStringLiteral("error"), QStringLiteral("not connected")}};
        QByteArray buffer;
        waitUntil(
            [&] {
                buffer += socket->readAll();
                return buffer.contains('\n');
            },
            limitMs);
        return QJsonDocument::fromJson(buffer.left(buffer.indexOf('\n'))).object();
    }

    QJsonObject call(const QJsonObject& command) { return answerOf(send(command).get()); }

    QJsonObject call(const char* command) { return call(QJsonObject{{QStringLiteral("command"), command}}); }

    // This one's fingerprint, once another found it by address.
    const QString& fingerprint() const { return fingerprint_; }

    // The device that `other` finds at this one's address.
    QJsonObject addedBy(Instance& other) {
        const QJsonObject answer = other.call(QJsonObject{{QStringLiteral("command"), "addDeviceByAddress"},
                                                          {QStringLiteral("address"), address()}});
        const QJsonObject device = answer.value(u"device").toObject();
        fingerprint_ = device.value(u"fingerprint").toString();
        return device;
    }

    // The nearby device of that alias, or an empty object.
    QJsonObject nearby(const QString& alias) {
        for (const QJsonValue device : call("nearbyDevices").value(u"devices").toArray())
            if (device.toObject().value(u"alias").toString() == alias)
                return device.toObject();
        return {};
    }

    QJsonArray favorites() { return call("favoriteDevices").value(u"devices").toArray(); }

    bool pageOpen() { return call("pairingPage").value(u"open").toBool(); }

private:
    QTemporaryDir home_;
    QString name_;
    QString program_;
    int port_;
    QProcess process_;
    QByteArray log_;
    QString fingerprint_;
};

// The add-device dialog's look-up of a typed address.
inline QJsonObject lookUp(const QString& address) {
    return QJsonObject{{QStringLiteral("command"), "lookUpAddress"}, {QStringLiteral("address"), address}};
}

} // namespace e2e
