#pragma once

#include <avahi-common/watch.h>

// Avahi's main-loop interface served by the Qt event loop: file descriptor watches become socket
// notifiers and timeouts single-shot timers, so Avahi's callbacks run on the thread that owns this.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll&) = delete;
    AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

    const AvahiPoll* poll() const { return &poll_; }

private:
    AvahiPoll poll_{};
};
