#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWindow>
#include <functional>

class ShutdownSequence;

// The quit sequence, run once however many quit requests arrive: the window hides, the start-up still
// under way stops, the full clean-up runs, the tray icon goes while the exit announcement is sent (both
// bounded together), and the window is destroyed, which ends the program with exit code 0. Each stage logs
// its own failure on "TrayHelper" and the sequence goes on; when the window cannot be destroyed the process
// ends at once.
class AppExit {
public:
    // Bound on removing the tray icon and sending the exit announcement together.
    static constexpr int exitAnnouncementLimitMs = 400;

    struct Dependencies {
        QPointer<QWindow> window;
        ShutdownSequence& shutdown;
        // Removes the tray icon; none when there is no tray.
        std::function<void()> removeTray;
        // Asks the start-up to stop and waits until it has; none when there is no start-up to wait for.
        std::function<QCoro::Task<void>()> stopStartup = {};
    };

    explicit AppExit(Dependencies deps)
        : deps_(std::move(deps)) {}

    bool exiting() const { return exiting_; }

    QCoro::Task<void> exitApp(bool windowAlreadyHidden = false);

    // The full clean-up and the exit announcement for the system's request to end the program; then
    // the window is destroyed whatever they did. Runs once, like a quit, and not beside one.
    QCoro::Task<void> terminateApp();

private:
    // The start-up's end, the full clean-up, the tray and the exit announcement, then the window goes.
    QCoro::Task<void> cleanUpAndEnd();
    QCoro::Task<void> removeTrayAndAnnounceExit();
    void destroyWindow();

    Dependencies deps_;
    bool exiting_ = false;
};
