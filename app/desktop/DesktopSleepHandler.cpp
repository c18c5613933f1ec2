/*
 * Turns the system's sleep and wake texts into awaited work; on sleep, the announcement goes out
 * only after the partial clean-up has ended.
 */
#include "desktop/DesktopSleepHandler.h"

#include "desktop/ShutdownSequence.h"
#include "desktop/ShutdownServices.h"

QCoro::Task<void> DesktopSleepHandler::handleDesktopSleepEvent(QString event) {
    if (event == u"sleep") {
        co_await deps_.shutdown.shutdownCleanup(false);
        co_await deps_.shutdown.services().sendExitAnnouncement();
    } else if (event == u"woke_up") {
        co_await deps_.refreshAfterWake();
    }
}
