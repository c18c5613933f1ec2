/*
 * Checks that the program holds a logind sleep delay while idle, keeps it until its handler has
 * finished, and takes a new one after waking. A fake logind on a private bus records the requests
 * and sends the sleep signals, and a completion lets the test decide when the handler ends. The
 * phases must run in this order, as each starts from the lock state the last one left.
 */
#include "desktop/SleepNotifications.h"

#include "core/async/Completion.h"
#include "support/FakeLogind.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SleepNotifications, SleepWaitsForTheHandlerAndWakingTakesTheDelayAgain) {
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon for a private bus";
    FakeLogind logind;
    QDBusConnection service = bus.connect(QStringLiteral("logind"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));

    SleepNotifications notifications(bus.connect(QStringLiteral("client")), QStringLiteral("Vistaro"));
    QStringList events;
    Completion sleepHandled;
    bool delayHeldWhileHandling = false;
    // The event is taken by value, so it stays valid in the coroutine while the handler is
    // suspended.
    ASSERT_TRUE(notifications.registerHandler([&](QString event) -> QCoro::Task<void> {
        events.append(event);
        if (event == u"sleep") {
            // Sampled before the handler's first wait, to show that the delay was not dropped
            // before the handler was called.
            delayHeldWhileHandling = logind.lockOpen();
            co_await sleepHandled.wait();
        }
    }));
    ASSERT_TRUE(waitUntil([&] { return notifications.holdsDelay(); }, 20000));
    EXPECT_EQ(logind.calls,
              QStringList{QStringLiteral("sleep|Vistaro|Webcam sessions end before sleep|delay")});
    EXPECT_TRUE(logind.lockOpen());

    FakeLogind::prepareForSleep(service, true);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }, 20000));
    EXPECT_EQ(events[0], QStringLiteral("sleep"));
    EXPECT_TRUE(delayHeldWhileHandling);
    // The machine waits until the handler has finished.
    EXPECT_TRUE(logind.lockOpen());
    sleepHandled.complete();
    EXPECT_TRUE(waitUntil([&] { return !logind.lockOpen(); }, 20000));

    FakeLogind::prepareForSleep(service, false);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }, 20000));
    EXPECT_EQ(events[1], QStringLiteral("woke_up"));
    EXPECT_TRUE(waitUntil([&] { return notifications.holdsDelay(); }, 20000));
    // One request came from registering and one from waking.
    EXPECT_EQ(logind.calls.size(), 2);
    EXPECT_TRUE(logind.lockOpen());
}

} // namespace
