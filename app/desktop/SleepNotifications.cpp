/*
 * Relays logind's sleep signal to one asynchronous handler and holds sleep back while that handler
 * works. registerHandler() subscribes to the signal and asks for the first delay lock; after that
 * each signal runs through onPrepareForSleep() into deliver(), which awaits the handler. The lock
 * is the file descriptor in delay_: letting it go after "sleep" allows the machine to go on, and
 * "woke_up" asks for a new one.
 */
#include "desktop/SleepNotifications.h"

#include "desktop/Loggers.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SleepNotifications::SleepNotifications(QDBusConnection bus, QString who, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , who_(who.isEmpty() ? QStringLiteral("Vistaro") : std::move(who)) {}

SleepNotifications::~SleepNotifications() {
    // A set handler_ stands for a live subscription, since registerHandler() clears it again when
    // connecting fails.
    if (handler_)
        bus_.disconnect(loginService, loginPath, loginManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
}

bool SleepNotifications::registerHandler(Handler handler) {
    if (!bus_.isConnected()) {
        qCWarning(logSleepHandler) << "No system bus: the program is not told of sleep and waking";
        return false;
    }
    handler_ = std::move(handler);
    if (!bus_.connect(loginService, loginPath, loginManager, QStringLiteral("PrepareForSleep"), this,
                      SLOT(onPrepareForSleep(bool)))) {
        qCWarning(logSleepHandler).noquote()
            << "Subscribing to sleep notifications failed:" << bus_.lastError().message();
        handler_ = nullptr;
        return false;
    }
    takeDelay();
    return true;
}

void SleepNotifications::takeDelay() {
    // One lock at a time: with a valid descriptor, or a request still under way, there is nothing
    // to ask for.
    if (delay_.isValid() || delayPending_)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(loginService, loginPath, loginManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << who_ << QStringLiteral("Webcam sessions end before sleep")
         << QStringLiteral("delay");
    // Asked without blocking: logind may be slow, and the window must not wait for it.
    delayPending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // With this object as the watcher's parent and the connection's context, a reply that comes
    // after its destruction is not handled.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        delayPending_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError()) {
            qCWarning(logSleepHandler).noquote()
                << "No sleep delay from logind; sleep may come before the sessions end:"
                << reply.error().message();
            return;
        }
        delay_ = reply.value();
        Q_EMIT delayTaken();
    });
}

void SleepNotifications::onPrepareForSleep(bool start) {
    qCInfo(logSleepHandler) << (start ? "The system goes to sleep" : "The system woke up");
    deliver(start ? QStringLiteral("sleep") : QStringLiteral("woke_up"));
}

QCoro::Task<void> SleepNotifications::deliver(QString event) {
    // The new lock is requested before the handler runs, so a slow wake-up handler does not put
    // off the request.
    if (event == u"woke_up")
        takeDelay();
    if (handler_) {
        try {
            // A std::exception from the handler is logged and goes no further, so the lock is
            // still let go below and handled() is still emitted.
            co_await handler_(event);
        } catch (const std::exception& error) {
            qCWarning(logSleepHandler) << "Handling" << event << "failed:" << error.what();
        }
    }
    // Sleep may go on now.
    if (event == u"sleep")
        delay_ = QDBusUnixFileDescriptor();
    Q_EMIT handled(event);
}
