#pragma once

#include "channel/WindowMessage.h"
#include "core/async/Completion.h"
#include "desktop/ShutdownServices.h"

#include <QCoro/QCoroTimer>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <stdexcept>

inline QCoro::Task<void> after(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Records each service's call in order; a named one may fail or hang.
class FakeShutdownServices : public ShutdownServices {
public:
    QStringList calls;
    QString failing;
    bool announcementHangs = false;
    // Each step ends at once, as in a program with nothing left to end, stop or write.
    bool immediate = false;
    // Lets a hanging announcement end, so that nothing is left waiting when the test ends.
    Completion releaseAnnouncement;
    bool announcementEnded = false;

    QCoro::Task<void> endSessions(bool full) override {
        const QString name = full ? QStringLiteral("sessions-full") : QStringLiteral("sessions-partial");
        co_await step(name);
    }
    QCoro::Task<void> stopLocalSession() override { co_await step(QStringLiteral("local")); }
    QCoro::Task<void> stopServer() override { co_await step(QStringLiteral("server")); }
    QCoro::Task<void> expireAllTransferLeases() override { co_await step(QStringLiteral("leases")); }
    void clearTransferProgress() override { calls.append(QStringLiteral("progress")); }
    QCoro::Task<void> flushRecords() override { co_await step(QStringLiteral("records")); }
    QCoro::Task<void> releaseWakeLock() override { co_await step(QStringLiteral("wakelock")); }
    QCoro::Task<void> sendExitAnnouncement() override {
        calls.append(QStringLiteral("announce"));
        if (announcementHangs)
            co_await releaseAnnouncement.wait();
        announcementEnded = true;
    }

private:
    QCoro::Task<void> step(QString name) {
        // Each step really waits, so that the order is the order of completion too.
        if (!immediate)
            co_await after(1);
        calls.append(name);
        if (name == failing)
            throw std::runtime_error("step failed");
    }
};

// A window that notes the close message the quit sequence posts to it.
class NotedWindow : public QWindow {
public:
    int closeMessages = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == WindowMessage::closeWindowMessage &&
            static_cast<WindowMessage*>(event)->parameter == WindowMessage::closeWindowParameter) {
            ++closeMessages;
            return true;
        }
        return QWindow::event(event);
    }
};
