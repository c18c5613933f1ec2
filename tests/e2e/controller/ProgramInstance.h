#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>

class PreferencesStore;

// One real program started by a test or a benchmark: its own home and data folders, its port, name and
// quiet discovery (multicast, mDNS and network scans off, so it sends nothing beyond the loopback)
// written into its preferences before it starts, and its automation channel. It can be stopped and
// started again on the same folders. Each wait has a coroutine face, for code that awaits, and a
// blocking one that runs the event loop until it ends.
class ProgramInstance {
public:
    // Generous limits: sanitizer builds of the program share a busy machine, where a start alone may
    // take most of a minute.
    static constexpr std::chrono::milliseconds startLimit{90000};
    static constexpr std::chrono::milliseconds answerLimit{20000};

    struct Options {
        QString program;
        QString home; // the automation socket goes here; a temporary folder of its own when empty
        QProcessEnvironment environment;         // added to the program environment of the home
        std::optional<int> syntheticCameras = 2; // none: started without synthetic cameras
        QString alias = QStringLiteral("Webcam Host");
        int port = 0; // a free one when 0; a program started again keeps its port so its peers find it
        // Adds to the preferences stored before the first start.
        std::function<void(PreferencesStore&)> prepare = nullptr;
    };

    explicit ProgramInstance(Options options);
    ~ProgramInstance();
    ProgramInstance(const ProgramInstance&) = delete;
    ProgramInstance& operator=(const ProgramInstance&) = delete;

    // Starts the program again on its folders; the output of an earlier run is dropped.
    void start();
    // Asks it to end as the system does; its exit code, -1 when it did not end in time.
    int stop();
    // Sends it a signal while it runs: SIGSTOP makes it unreachable without closing anything, SIGCONT
    // lets it go on, SIGKILL ends it with nothing cleaned up.
    void signal(int number);
    // Waits until it has ended (after a signal that ends it); false when it did not in time.
    bool waitEnded(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Running, serving on its port and listening on its channel.
    QCoro::Task<bool> whenReady(std::chrono::milliseconds limit = startLimit);
    bool waitReady(std::chrono::milliseconds limit = startLimit);

    // One command of the automation channel and its answer ({"error"} when none came). A command
    // that waits for another program is sent with `automation` and its answer taken later.
    QCoro::Task<QJsonObject> automation(QJsonObject command, std::chrono::milliseconds limit = answerLimit);
    QJsonObject call(const QJsonObject& command, std::chrono::milliseconds limit = answerLimit);
    QJsonObject call(const char* command);
    static QJsonObject answerOf(QCoro::Task<QJsonObject> pending);

    // Approves the pairing request that its page shows once the page has opened; false when none did.
    QCoro::Task<bool> approvePairing(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The device that `other` finds at this one's address; this one's fingerprint from then on.
    QJsonObject addedBy(ProgramInstance& other);
    const QString& fingerprint() const { return fingerprint_; }
    // The nearby device of that alias, or an empty object.
    QJsonObject nearby(const QString& alias);
    QJsonArray favorites();
    bool pageOpen();
    // The add-device dialog's look-up of a typed address.
    QJsonObject lookUp(const QString& address);

    // The port this one serves on and the quiet discovery, into its stored preferences (before a start).
    void writeNetworkPreferences();
    // The port expected from now on (after the program was moved to another).
    void setPort(int port) { port_ = port; }

    int port() const { return port_; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    const QString& name() const { return options_.alias; }
    qint64 processId() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    // The folder that stands for the user's home, and where the program keeps its preferences and records.
    const QString& homeFolder() const { return options_.home; }
    QString supportFolder() const;
    QString preferencesPath() const { return supportFolder() + QStringLiteral("/preferences.json"); }
    QString socketPath() const;
    // Everything it wrote since it last started.
    const QByteArray& output();

private:
    std::optional<QTemporaryDir> ownHome_;
    Options options_;
    int port_;
    QProcess process_;
    QByteArray log_;
    QString fingerprint_;
};

// A command of the automation channel, with one text argument when `key` is given; made outside the
// coroutines, as GCC 12 cannot keep an initializer list in a coroutine's frame.
QJsonObject automationCommand(const QString& name, const QString& key = QString(),
                              const QString& value = QString());

QByteArray compactJson(const QJsonObject& object);
