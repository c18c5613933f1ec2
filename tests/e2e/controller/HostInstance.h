#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>

// The real program as webcam host: started with synthetic cameras, its port and name written into its
// preferences before its first start (multicast, mDNS and network scans off, so it sends nothing
// beyond the loopback), and its automation channel listening. The environment must give the
// program its own data folders (XDG_DATA_HOME and the rest); the socket path is added here.
class HostInstance {
public:
    struct Options {
        QString program;
        QString home; // the automation socket goes here
        QProcessEnvironment environment;
        int syntheticCameras = 2;
        QString alias = QStringLiteral("Webcam Host");
        int port = 0; // a free one when 0; a program started again keeps its port so its peers find it
    };

    explicit HostInstance(Options options);
    ~HostInstance();
    HostInstance(const HostInstance&) = delete;
    HostInstance& operator=(const HostInstance&) = delete;

    // Running, serving on its port and listening on its channel.
    QCoro::Task<bool> waitReady(std::chrono::milliseconds limit = std::chrono::seconds(60));

    // One command of the automation channel and its answer ({"error"} when none came).
    QCoro::Task<QJsonObject> automation(QJsonObject command,
                                        std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Approves the pairing request that its page shows once the page has opened; false when none did.
    QCoro::Task<bool> approvePairing(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Asks it to end as the system does; its exit code, -1 when it did not end in time.
    int stop();

    // Sends it a signal while it runs: SIGSTOP makes it unreachable without closing anything, SIGCONT
    // lets it go on, SIGKILL ends it with nothing cleaned up.
    void signal(int number);
    // Waits until it has ended (after a signal that ends it); false when it did not in time.
    bool waitEnded(std::chrono::milliseconds limit = std::chrono::seconds(20));

    int port() const { return port_; }
    qint64 processId() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    // Everything it wrote so far.
    const QByteArray& output();

private:
    Options options_;
    int port_;
    QProcess process_;
    QByteArray log_;
};
