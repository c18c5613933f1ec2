#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class ShutdownSequence;

// What the program does when the system sleeps and wakes: before sleep the sessions end (their peers
// told) and the exit announcement goes out; after waking the network state is read again, the
// discovery restarts and a quick scan runs. The server keeps listening throughout.
class DesktopSleepHandler {
public:
    struct Dependencies {
        ShutdownSequence& shutdown;
        // Reads the network state again, refreshes the discovery and starts a quick scan.
        std::function<QCoro::Task<void>()> refreshAfterWake;
    };

    explicit DesktopSleepHandler(Dependencies deps)
        : deps_(std::move(deps)) {}

    // "sleep" or "woke_up"; any other text is ignored.
    QCoro::Task<void> handleDesktopSleepEvent(QString event);

private:
    Dependencies deps_;
};
