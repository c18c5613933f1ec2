/*
 * Runs the program as a child process and talks to it in two ways: its merged output, gathered in
 * log_, shows when it is ready, and a local socket in the home folder carries one JSON command and
 * one JSON answer per connection. The constructor writes the preferences and starts the process,
 * so callers await waitReady before using the channel. Ending goes through signals, with a kill in
 * the destructor as the last resort.
 */
#include "e2e/controller/HostInstance.h"

#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "support/FreePort.h"

#include <QCoro/QCoroLocalSocket>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <csignal>

HostInstance::HostInstance(Options options)
    : options_(std::move(options))
    , port_(options_.port > 0 ? options_.port : freePort()) {
    // XDG_DATA_HOME must be set in the given environment: without it this path would begin at the
    // file system's root, as /Vistaro/Vistaro.
    const QString support =
        options_.environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Vistaro/Vistaro");
    QDir().mkpath(support);
    PreferencesStore preferences = PreferencesStore::open(support + QStringLiteral("/preferences.json"));
    preferences.setInt(PreferenceKeys::port, port_);
    preferences.setString(PreferenceKeys::alias, options_.alias);
    preferences.setBool(PreferenceKeys::multicastScan, false);
    preferences.setBool(PreferenceKeys::mdnsScan, false);
    preferences.setBool(PreferenceKeys::fullNetScan, false);

    QProcessEnvironment environment = options_.environment;
    environment.insert(QStringLiteral("VISTARO_AUTOMATION_SOCKET"),
                       QDir(options_.home).filePath(QStringLiteral("automation.sock")));
    process_.setProcessEnvironment(environment);
    // Merged channels let output() find the ready lines whether the program writes them to stdout
    // or stderr.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(options_.program,
                   {QStringLiteral("--synthetic-camera=%1").arg(options_.syntheticCameras)});
}

HostInstance::~HostInstance() {
    if (process_.state() != QProcess::NotRunning)
        stop();
    // stop() gives up after its own wait, so a program that ignored SIGTERM is still running here
    // and has to be killed.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

const QByteArray& HostInstance::output() {
    log_ += process_.readAll();
    return log_;
}

QCoro::Task<bool> HostInstance::waitReady(std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        output();
        // Both lines are needed, in either order: one tells that the port is served, the other
        // that automation() can connect. The search covers the whole log, so a line that arrives
        // in two reads is still found.
        if (log_.contains("Server started.") && log_.contains("Automation channel listening"))
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    co_return false;
}

// The limit counts once for connecting and afresh for the answer, so a call with 20 s can take
// nearly 40 s.
QCoro::Task<QJsonObject> HostInstance::automation(QJsonObject command, std::chrono::milliseconds limit) {
    QLocalSocket socket;
    socket.connectToServer(QDir(options_.home).filePath(QStringLiteral("automation.sock")));
    if (!co_await qCoro(socket).waitForConnected(limit))
        co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("not connected")}};
    // A newline ends a message in both directions; compact JSON contains none itself, so the first
    // one in the buffer marks a complete answer.
    socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    QByteArray buffer;
    QDeadlineTimer deadline(limit);
    while (!buffer.contains('\n') && !deadline.hasExpired() &&
           socket.state() == QLocalSocket::ConnectedState) {
        co_await qCoro(socket).waitForReadyRead(std::chrono::milliseconds(deadline.remainingTime()));
        buffer += socket.readAll();
    }
    if (!buffer.contains('\n'))
        co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("no answer")}};
    co_return QJsonDocument::fromJson(buffer.left(buffer.indexOf('\n'))).object();
}

QCoro::Task<bool> HostInstance::approvePairing(std::chrono::milliseconds limit) {
    const QJsonObject ask{{QStringLiteral("command"), QStringLiteral("pairingPage")}};
    const QJsonObject approve{{QStringLiteral("command"), QStringLiteral("approvePairing")}};
    QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        const QJsonObject page = co_await automation(ask);
        // An error answer has no "open" and reads as false, so a failed call is simply tried again
        // until the deadline.
        if (page.value(u"open").toBool()) {
            const QJsonObject answer = co_await automation(approve);
            co_return answer.value(u"done").toBool();
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    co_return false;
}

void HostInstance::signal(int number) {
    // A program that has already ended has no pid: kill(0) would reach the test runner's whole group.
    if (const qint64 pid = process_.processId(); pid > 0)
        ::kill(pid_t(pid), number);
}

bool HostInstance::waitEnded(std::chrono::milliseconds limit) {
    // waitForFinished returns false for a process that is not running, so the state is checked
    // first to count an earlier end as ended.
    const bool ended =
        process_.state() == QProcess::NotRunning || process_.waitForFinished(int(limit.count()));
    output();
    return ended;
}

int HostInstance::stop() {
    // A program that has already ended has no pid: kill(0) would end the test runner's whole group.
    if (const qint64 pid = process_.processId(); pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    if (!process_.waitForFinished(60000))
        return -1;
    output();
    // A program ended by a signal has no meaningful exit code and gives -1, the same value as a
    // wait that ran out.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}
