/*
 * Runs the program's end as a chain of coroutines. A quit and a system request differ only in how
 * they open; both then go through cleanUpAndEnd, which awaits the start-up's stop, the clean-up
 * and the exit announcement in turn before the window goes. exiting_ is set before the first await
 * and is not reset here, so a second request returns at once, even while the first is still
 * running. Errors are caught stage by stage, so that control still reaches destroyWindow.
 */
#include "desktop/AppExit.h"

#include "channel/WindowMessage.h"
#include "core/Loggers.h"
#include "core/async/Completion.h"
#include "desktop/ShutdownSequence.h"
#include "desktop/ShutdownServices.h"
#include "session/host/CleanupStep.h"

#include <QCoreApplication>
#include <exception>

namespace {

void logStageFailure(const char* stage, const std::exception_ptr& error) {
    qCWarning(logTrayHelper).noquote()
        << QLatin1StringView(stage) + QStringLiteral(" (") + errorTypeName(error) + QLatin1Char(')');
}

class ExitAnnouncementTimeout : public std::exception {
public:
    const char* what() const noexcept override { return "The exit announcement took too long"; }
};

// Runs the announcement to its end and reports its outcome, so that the quit can stop waiting.
QCoro::Task<void> announceInto(ShutdownServices& services, Completion done) {
    // The starter does not await this task, so an error would reach nobody unless it were stored
    // in the Completion.
    try {
        co_await services.sendExitAnnouncement();
        done.complete();
    } catch (...) {
        done.fail(std::current_exception());
    }
}

} // namespace

QCoro::Task<void> AppExit::exitApp(bool windowAlreadyHidden) {
    if (exiting_)
        co_return;
    exiting_ = true;
    qCInfo(logTrayHelper) << "Quitting";
    if (!windowAlreadyHidden) {
        try {
            if (deps_.window)
                deps_.window->hide();
        } catch (...) {
            logStageFailure("Failed to hide window while exiting", std::current_exception());
        }
    }
    co_await cleanUpAndEnd();
}

QCoro::Task<void> AppExit::terminateApp() {
    if (exiting_)
        co_return;
    exiting_ = true;
    qCInfo(logTrayHelper) << "Ending on the system's request";
    co_await cleanUpAndEnd();
}

QCoro::Task<void> AppExit::cleanUpAndEnd() {
    // A start-up task still waiting would otherwise outlive the event loop, and what it holds with it.
    if (deps_.stopStartup) {
        try {
            co_await deps_.stopStartup();
        } catch (...) {
            logStageFailure("Failed to stop the start-up while exiting", std::current_exception());
        }
    }
    try {
        co_await deps_.shutdown.shutdownCleanup(true);
    } catch (...) {
        logStageFailure("Failed to clean up webcam state while exiting", std::current_exception());
    }
    co_await removeTrayAndAnnounceExit();
    destroyWindow();
}

QCoro::Task<void> AppExit::removeTrayAndAnnounceExit() {
    Completion announced;
    // Started first, so that it runs while the tray goes.
    announceInto(deps_.shutdown.services(), announced);
    // Held outside the catch blocks, and only the first failure is kept: a tray error is logged in
    // place of a timeout or a failed announcement.
    std::exception_ptr failure;
    try {
        if (deps_.removeTray)
            deps_.removeTray();
    } catch (...) {
        failure = std::current_exception();
    }
    // False means that the announcement has not ended in time. It is not cancelled here, so the
    // services must outlive it.
    const bool done = co_await announced.waitWithin(exitAnnouncementLimitMs);
    if (!failure && !done)
        failure = std::make_exception_ptr(ExitAnnouncementTimeout());
    // Awaiting a Completion that has failed throws its stored error, which the log needs for the
    // type name.
    if (!failure && announced.hasFailed()) {
        try {
            co_await announced.wait();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        logStageFailure("Exit cleanup did not complete", failure);
}

void AppExit::destroyWindow() {
    // postEvent takes ownership of the event and delivers it later from the event loop, so it must
    // come from the heap and this function returns before the window is destroyed.
    if (deps_.window) {
        // The host destroys its window on this message and ends the program with exit code 0.
        QCoreApplication::postEvent(deps_.window, new WindowMessage(WindowMessage::closeWindowMessage,
                                                                    WindowMessage::closeWindowParameter));
        return;
    }
    qCWarning(logTrayHelper) << "Failed to destroy window while exiting (no window)";
    QCoreApplication::exit(0);
}
