/*
 * Prepares a home folder, environment and preferences for one program, runs it as a child process
 * and drives it over its automation socket. The coroutines do the work; call(), answerOf() and
 * waitReady() block on them for tests that are not coroutines themselves. Readiness is read from
 * the gathered output, and commands need it first, since the socket is not there earlier. The same
 * options serve a later start(), so a program can be ended and started again with its port and
 * folders kept.
 */
#include "e2e/controller/ProgramInstance.h"

#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "support/FreePort.h"
#include "support/ProgramSupport.h"

#include <QCoro/QCoroLocalSocket>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QLocalSocket>
#include <csignal>

namespace {

// A preference's key as the file holds it.
QString storedKey(const QString& key) {
    return PreferencesStore::keyPrefix.toString() + key;
}

QJsonObject failedAnswer(const QString& error) {
    QJsonObject answer;
    answer.insert(QStringLiteral("error"), error);
    return answer;
}

} // namespace

// With an empty key the object holds the command alone. Otherwise one argument is added: name
// "lookUpAddress", key "address" and value "x" give {"address":"x","command":"lookUpAddress"}.
QJsonObject automationCommand(const QString& name, const QString& key, const QString& value) {
    QJsonObject object;
    object.insert(QStringLiteral("command"), name);
    if (!key.isEmpty())
        object.insert(key, value);
    return object;
}

QByteArray compactJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ProgramInstance::ProgramInstance(Options options)
    : options_(std::move(options))
    , port_(options_.port > 0 ? options_.port : freePort()) {
    // Without a given home the instance makes its own and keeps it in ownHome_. This comes before
    // the environment and the paths below, which are built from options_.home.
    if (options_.home.isEmpty())
        options_.home = ownHome_.emplace().path();
    QProcessEnvironment environment = programEnvironment(options_.home);
    // The caller's variables go in last and so replace the defaults of the same name.
    for (const QString& name : options_.environment.keys())
        environment.insert(name, options_.environment.value(name));
    // The merged set is stored back because the preference paths read XDG_DATA_HOME from
    // options_.environment, which the caller need not have set.
    options_.environment = environment;

    QJsonObject named;
    named.insert(storedKey(PreferenceKeys::alias), options_.alias);
    writeQuietPreferences(options_.environment.value(QStringLiteral("XDG_DATA_HOME")), named);
    writeNetworkPreferences();
    // The caller's hook runs after the alias and port are written, so it sees them and can change
    // them. The inner block ends the store's life before the program starts.
    if (options_.prepare) {
        PreferencesStore preferences = PreferencesStore::open(preferencesPath());
        options_.prepare(preferences);
    }

    environment.insert(QStringLiteral("VISTARO_AUTOMATION_SOCKET"), socketPath());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setWorkingDirectory(options_.home);
    start();
}

ProgramInstance::~ProgramInstance() {
    if (process_.state() != QProcess::NotRunning)
        stop();
    // Reached with a live process when stop() ran out of time, for example while the program is
    // halted by SIGSTOP. SIGKILL works even then.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void ProgramInstance::start() {
    // A restart must not find the ready lines of the previous run, or whenReady() would report
    // success too early.
    log_.clear();
    QStringList arguments;
    // An unset option leaves the argument out altogether, which differs from a set value of 0:
    // that is passed on as --synthetic-camera=0.
    if (options_.syntheticCameras)
        arguments << QStringLiteral("--synthetic-camera=%1").arg(*options_.syntheticCameras);
    process_.start(options_.program, arguments);
}

int ProgramInstance::stop() {
    signal(SIGTERM);
    // This blocks the calling thread for up to 60 s. An end by signal also gives -1, as the check
    // of exitStatus below tells it from a normal exit.
    if (!process_.waitForFinished(60000))
        return -1;
    output();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void ProgramInstance::signal(int number) {
    // A program that has already ended has no pid: kill(0) would reach the test runner's whole group.
    if (const qint64 pid = process_.processId(); pid > 0)
        ::kill(pid_t(pid), number);
}

// The state is tested first because waitForFinished returns false when nothing is running. The
// output is read afterwards in both cases, so the last lines before a crash are in the log.
bool ProgramInstance::waitEnded(std::chrono::milliseconds limit) {
    const bool ended =
        process_.state() == QProcess::NotRunning || process_.waitForFinished(int(limit.count()));
    output();
    return ended;
}

QCoro::Task<bool> ProgramInstance::whenReady(std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    // An early end of the process stops the polling at once, so a program that fails at startup
    // does not cost the whole limit.
    while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        output();
        if (log_.contains("Server started.") && log_.contains("Automation channel listening"))
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    co_return false;
}

// Runs an event loop until the coroutine is done, so coroutines should await whenReady() instead.
bool ProgramInstance::waitReady(std::chrono::milliseconds limit) {
    return QCoro::waitFor(whenReady(limit));
}

QCoro::Task<QJsonObject> ProgramInstance::automation(QJsonObject command, std::chrono::milliseconds limit) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!co_await qCoro(socket).waitForConnected(limit))
        co_return failedAnswer(QStringLiteral("not connected"));
    socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    QByteArray buffer;
    QDeadlineTimer deadline(limit);
    // The loop also ends when the program closes the connection, so a crash during a command gives
    // "no answer" without waiting out the limit. An answer may arrive in pieces, which buffer
    // joins.
    while (!buffer.contains('\n') && !deadline.hasExpired() &&
           socket.state() == QLocalSocket::ConnectedState) {
        co_await qCoro(socket).waitForReadyRead(std::chrono::milliseconds(deadline.remainingTime()));
        buffer += socket.readAll();
    }
    if (!buffer.contains('\n'))
        co_return failedAnswer(QStringLiteral("no answer"));
    // Text after the first newline is dropped. An answer that is not a JSON object comes back as
    // an empty object, without an "error" entry.
    co_return QJsonDocument::fromJson(buffer.left(buffer.indexOf('\n'))).object();
}

QJsonObject ProgramInstance::call(const QJsonObject& command, std::chrono::milliseconds limit) {
    return answerOf(automation(command, limit));
}

QJsonObject ProgramInstance::call(const char* command) {
    return call(automationCommand(QString::fromLatin1(command)));
}

// The task is already running when it is passed in, so a test can start a slow command, do
// something else, such as approving a pairing, and collect the answer here.
QJsonObject ProgramInstance::answerOf(QCoro::Task<QJsonObject> pending) {
    return QCoro::waitFor(std::move(pending));
}

// The page opens some time after the other side's request, so it is asked for every 50 ms or so.
// Approval is sent once, and its "done" decides the result; a refusal is not tried again.
QCoro::Task<bool> ProgramInstance::approvePairing(std::chrono::milliseconds limit) {
    const QJsonObject ask = automationCommand(QStringLiteral("pairingPage"));
    const QJsonObject approve = automationCommand(QStringLiteral("approvePairing"));
    QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        const QJsonObject page = co_await automation(ask);
        if (page.value(u"open").toBool()) {
            const QJsonObject answer = co_await automation(approve);
            co_return answer.value(u"done").toBool();
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    co_return false;
}

// The other program does the lookup, at this one's address, and its answer is where fingerprint_
// comes from. A failed lookup returns an empty object and leaves fingerprint_ empty.
QJsonObject ProgramInstance::addedBy(ProgramInstance& other) {
    const QJsonObject device = other
                                   .call(automationCommand(QStringLiteral("addDeviceByAddress"),
                                                           QStringLiteral("address"), address()))
                                   .value(u"device")
                                   .toObject();
    fingerprint_ = device.value(u"fingerprint").toString();
    return device;
}

// The first device with this alias wins, so instances that are to be told apart need different
// aliases. An empty object means none is listed now.
QJsonObject ProgramInstance::nearby(const QString& alias) {
    for (const QJsonValue device : call("nearbyDevices").value(u"devices").toArray())
        if (device.toObject().value(u"alias").toString() == alias)
            return device.toObject();
    return {};
}

QJsonArray ProgramInstance::favorites() {
    return call("favoriteDevices").value(u"devices").toArray();
}

bool ProgramInstance::pageOpen() {
    return call("pairingPage").value(u"open").toBool();
}

QJsonObject ProgramInstance::lookUp(const QString& address) {
    return call(automationCommand(QStringLiteral("lookUpAddress"), QStringLiteral("address"), address));
}

void ProgramInstance::writeNetworkPreferences() {
    QJsonObject network;
    network.insert(storedKey(PreferenceKeys::port), port_);
    writeQuietPreferences(options_.environment.value(QStringLiteral("XDG_DATA_HOME")), network);
}

QString ProgramInstance::supportFolder() const {
    return options_.environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Vistaro/Vistaro");
}

// Both the program's environment and automation() take the path from here, so the two ends cannot
// disagree.
QString ProgramInstance::socketPath() const {
    return QDir(options_.home).filePath(QStringLiteral("automation.sock"));
}

// Reading empties the process's buffer, so the text is added to log_. The returned reference is to
// that member: it grows with later calls and is emptied by start(), so copy it to keep a moment's
// text.
const QByteArray& ProgramInstance::output() {
    log_ += process_.readAll();
    return log_;
}
