/*
 * Implements Avahi's poll table with Qt objects. Each watch has a read and a write notifier, each
 * timeout one timer, and their signals call Avahi's callback with the stored user data. Avahi
 * creates, changes and frees these handles through the functions here, possibly from inside a
 * callback. The state is kept in the handles, so the AvahiPoll argument is not used.
 */
#include "net/mdns/AvahiQtPoll.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/time.h>

// Avahi declares these as opaque structures for the poll implementation to define.
struct AvahiWatch {
    int fd;
    AvahiWatchCallback callback;
    void* userdata;
    // The event of the latest dispatch, not the events asked for; watchGetEvents returns it.
    AvahiWatchEvent lastEvents = AvahiWatchEvent(0);
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback;
    void* userdata;
    QTimer* timer;
};

namespace {

void dispatch(AvahiWatch* watch, AvahiWatchEvent event) {
    // Stored before the call, as the callback may ask for it; after the call the watch may be
    // freed and must not be touched.
    watch->lastEvents = event;
    watch->callback(watch, watch->fd, event, watch->userdata);
}

void applyEvents(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->read->setEnabled(events & AVAHI_WATCH_IN);
    watch->write->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
    auto* watch = new AvahiWatch{fd, callback, userdata};
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(watch->read, &QSocketNotifier::activated, watch->read,
                     [watch] { dispatch(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->write, &QSocketNotifier::activated, watch->write,
                     [watch] { dispatch(watch, AVAHI_WATCH_OUT); });
    // New notifiers are enabled, so the unwanted ones are switched off before the event loop runs;
    // a needless write notifier would keep firing on a writable socket.
    applyEvents(watch, events);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
    applyEvents(watch, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) {
    return watch->lastEvents;
}

// Free may come from inside the watch's own callback: the notifiers go quiet at once and are deleted
// by the event loop.
void watchFree(AvahiWatch* watch) {
    for (QSocketNotifier* notifier : {watch->read, watch->write}) {
        notifier->setEnabled(false);
        // The notifiers outlive the watch until the event loop deletes them, so their lambdas must
        // no longer be able to reach it.
        notifier->disconnect();
        notifier->deleteLater();
    }
    delete watch;
}

void arm(AvahiTimeout* timeout, const struct timeval* when) {
    if (!when) {
        timeout->timer->stop();
        return;
    }
    // Avahi gives an absolute wall-clock time, so the delay is its distance from now.
    timeval now{};
    gettimeofday(&now, nullptr);
    // Rounded up: Avahi's timeouts must not fire before their time.
    const qint64 us = (qint64(when->tv_sec) - now.tv_sec) * 1000000 + (qint64(when->tv_usec) - now.tv_usec);
    // 1500 microseconds become (1500 + 999) / 1000 = 2 ms. A time well past gives a negative
    // number, which the clamp raises to 0, so the timer fires as soon as the event loop runs.
    const qint64 ms = (us + 999) / 1000;
    timeout->timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* timeout = new AvahiTimeout{callback, userdata, new QTimer};
    timeout->timer->setSingleShot(true);
    timeout->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    arm(timeout, when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when) {
    arm(timeout, when);
}

void timeoutFree(AvahiTimeout* timeout) {
    timeout->timer->stop();
    timeout->timer->disconnect();
    timeout->timer->deleteLater();
    delete timeout;
}

} // namespace

AvahiQtPoll::AvahiQtPoll() {
    poll_.userdata = this;
    poll_.watch_new = watchNew;
    poll_.watch_update = watchUpdate;
    poll_.watch_get_events = watchGetEvents;
    poll_.watch_free = watchFree;
    poll_.timeout_new = timeoutNew;
    poll_.timeout_update = timeoutUpdate;
    poll_.timeout_free = timeoutFree;
}
