#include "net/mdns/AvahiQtPoll.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <avahi-common/timeval.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Pipe {
    int fds[2]{-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

struct WatchLog {
    int in = 0;
    int out = 0;
    AvahiWatchEvent last = AvahiWatchEvent(0);
};

void onWatch(AvahiWatch*, int fd, AvahiWatchEvent event, void* userdata) {
    auto* log = static_cast<WatchLog*>(userdata);
    log->last = event;
    if (event & AVAHI_WATCH_IN) {
        ++log->in;
        char byte;
        EXPECT_EQ(::read(fd, &byte, 1), 1);
    }
    if (event & AVAHI_WATCH_OUT)
        ++log->out;
}

TEST(MdnsAvahiPollTest, WatchesReportWhatTheyAreAskedFor) {
    AvahiQtPoll adapter;
    const AvahiPoll* poll = adapter.poll();
    Pipe pipe;
    WatchLog reads, writes;
    AvahiWatch* reader = poll->watch_new(poll, pipe.fds[0], AVAHI_WATCH_IN, onWatch, &reads);
    AvahiWatch* writer = poll->watch_new(poll, pipe.fds[1], AVAHI_WATCH_OUT, onWatch, &writes);

    ASSERT_TRUE(waitUntil([&] { return writes.out > 0; }));
    EXPECT_EQ(poll->watch_get_events(writer), AVAHI_WATCH_OUT);
    poll->watch_update(writer, AvahiWatchEvent(0));
    const int writesBefore = writes.out;

    ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
    ASSERT_TRUE(waitUntil([&] { return reads.in == 1; }));
    EXPECT_EQ(poll->watch_get_events(reader), AVAHI_WATCH_IN);
    QCoreApplication::processEvents();
    EXPECT_EQ(writes.out, writesBefore) << "a watch updated to no events stays quiet";

    poll->watch_free(reader);
    ASSERT_EQ(::write(pipe.fds[1], "y", 1), 1);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(reads.in, 1) << "a freed watch reports nothing";
    poll->watch_free(writer);
}

TEST(MdnsAvahiPollTest, TimeoutsFireAtTheirTimeAndCanBeMovedOrCancelled) {
    AvahiQtPoll adapter;
    const AvahiPoll* poll = adapter.poll();
    struct Fired {
        int count = 0;
        qint64 atMs = -1;
        QElapsedTimer clock;
    } soon, moved, cancelled;
    for (Fired* fired : {&soon, &moved, &cancelled})
        fired->clock.start();
    const auto callback = [](AvahiTimeout*, void* userdata) {
        auto* fired = static_cast<Fired*>(userdata);
        ++fired->count;
        fired->atMs = fired->clock.elapsed();
    };
    timeval at{};
    AvahiTimeout* first = poll->timeout_new(poll, avahi_elapse_time(&at, 50, 0), callback, &soon);
    AvahiTimeout* second = poll->timeout_new(poll, avahi_elapse_time(&at, 50, 0), callback, &moved);
    poll->timeout_update(second, avahi_elapse_time(&at, 250, 0));
    AvahiTimeout* third = poll->timeout_new(poll, avahi_elapse_time(&at, 50, 0), callback, &cancelled);
    poll->timeout_update(third, nullptr);

    ASSERT_TRUE(waitUntil([&] { return moved.count == 1; }));
    EXPECT_EQ(soon.count, 1);
    EXPECT_GE(soon.atMs, 40);
    EXPECT_GE(moved.atMs, 240);
    EXPECT_EQ(cancelled.count, 0);

    // A time already past fires at once.
    timeval past{};
    poll->timeout_update(first, avahi_elapse_time(&past, 0, 0));
    ASSERT_TRUE(waitUntil([&] { return soon.count == 2; }));
    for (AvahiTimeout* timeout : {first, second, third})
        poll->timeout_free(timeout);
}

} // namespace
