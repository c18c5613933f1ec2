/*
 * Holds the wake lock by keeping a file descriptor from logind open. Enabling sends an
 * asynchronous Inhibit call, waits for the answer and stores the descriptor in lock_, which is
 * also what held() looks at; disabling drops it without asking the bus. A missing bus or logind
 * ends the switch normally after a warning, while other errors are thrown to the caller.
 */
#include "core/power/LogindWakeLock.h"

#include "core/Loggers.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <stdexcept>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString why = QStringLiteral("A webcam session or a transfer of captured files is in progress");

// The errors by which the bus says that nobody serves logind on it.
bool meansNoLogind(const QDBusError& error) {
    // Three forms of absence: an unknown service, a name without an owner, and a service that the
    // bus tried to start but could not.
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1StringView("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           error.name().startsWith(QLatin1StringView("org.freedesktop.DBus.Error.Spawn."));
}

} // namespace

LogindWakeLock::LogindWakeLock(QDBusConnection bus, QString who)
    : bus_(std::move(bus))
    , who_(who.isEmpty() ? QCoreApplication::applicationName() : std::move(who)) {}

QCoro::Task<void> LogindWakeLock::toggle(bool enable) {
    if (!enable) {
        // Closing our descriptor ends the inhibitor.
        lock_ = QDBusUnixFileDescriptor();
        co_return;
    }
    // lock_ is set after the answer arrives, so held() is still false while a call is pending.
    // Switches must therefore come one at a time, as KeepAwake's queue arranges.
    if (held())
        co_return;
    if (!bus_.isConnected()) {
        reportUnavailable(QStringLiteral("no system bus (") + bus_.lastError().message() + QLatin1Char(')'));
        co_return;
    }
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(service, path, managerInterface, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep:idle") << who_ << why << QStringLiteral("block");
    QDBusPendingCallWatcher watcher(bus_.asyncCall(inhibit));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    // Read after the finished signal, so taking the value does not block the thread.
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = watcher;
    if (reply.isError()) {
        if (meansNoLogind(reply.error())) {
            reportUnavailable(reply.error().message());
            co_return;
        }
        throw std::runtime_error((QStringLiteral("Inhibit failed: ") + reply.error().name() +
                                  QStringLiteral(": ") + reply.error().message())
                                     .toStdString());
    }
    if (!reply.value().isValid())
        throw std::runtime_error("Inhibit answered without a file descriptor");
    // This copy keeps the descriptor open once the reply and the watcher are gone.
    lock_ = reply.value();
}

void LogindWakeLock::reportUnavailable(const QString& reason) {
    // The exchange returns the old flag: false on the first call, which logs, and true from then
    // on.
    if (std::exchange(reportedUnavailable_, true))
        return;
    qCWarning(logKeepAwake).noquote()
        << "No logind to hold the wake lock, the computer may sleep during sessions:" << reason;
}
