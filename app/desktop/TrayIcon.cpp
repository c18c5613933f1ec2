/*
 * Keeps the tray icon in step with the incoming webcam session and carries out what the user picks
 * there. A change of the sessions passes through followSessions() to initTray(), which makes the
 * presence on first use and then hands it a fresh menu. Clicks and chosen entries come back as
 * signals to the two handlers. The slow reactions are coroutines, so the tray's event returns
 * while they go on. After destroy() the icon is not made again.
 */
#include "desktop/TrayIcon.h"

#include "channel/MethodChannel.h"
#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "desktop/AppExit.h"
#include "desktop/StatusNotifierIcon.h"
#include "desktop/WindowFront.h"
#include "desktop/X11TrayIcon.h"
#include "session/host/WebcamSessionNotifier.h"

namespace {

// Lets a caller start a task and drop the result, with a std::exception logged instead of lost.
// The text in what must outlive the suspended coroutine, as the string literals passed here do.
QCoro::Task<void> ignoreFailure(QCoro::Task<void> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qCDebug(logTrayHelper) << what << "failed:" << error.what();
    }
}

} // namespace

// The runner, sessions and exit are held by reference and must outlive this object; the window is
// a QPointer and may go first.
TrayIcon::TrayIcon(Dependencies deps, QObject* parent)
    : QObject(parent)
    , deps_(std::move(deps)) {
    status_ = statusOf(deps_.sessions);
    connect(&deps_.sessions, &NotifierBase::changed, this, &TrayIcon::followSessions);
}

TrayIcon::~TrayIcon() = default;

TraySessionStatus TrayIcon::statusOf(const WebcamSessionNotifier& sessions) {
    const IncomingWebcamSession* session = sessions.incoming();
    if (!session)
        return {};
    // Every recording state other than idle counts as recording.
    return {session->controller.alias, session->state.recordingState != WebcamRecordingState::idle};
}

void TrayIcon::followSessions() {
    const TraySessionStatus now = statusOf(deps_.sessions);
    // The sessions also report changes the tray does not show. With the same peer and the same
    // recording flag the menu stays as it is; a flag going from false to true rebuilds it.
    if (now == status_)
        return;
    status_ = now;
    initTray();
}

void TrayIcon::initTray() {
    // A session that changes while the program quits would otherwise bring the icon back.
    if (destroyed_)
        return;
    try {
        // The presence is made once and reused, so later calls replace just the menu.
        if (!presence_)
            makePresence();
        items_ = trayMenuItems(status_);
        presence_->setMenu(items_);
        Q_EMIT rebuilt();
    } catch (const std::exception& error) {
        qCWarning(logTrayHelper).noquote()
            << withError(QStringLiteral("Failed to init tray"), QString::fromUtf8(error.what()));
    }
}

void TrayIcon::makePresence() {
    if (std::unique_ptr<StatusNotifierIcon> item = StatusNotifierIcon::createIfWatched()) {
        presence_ = std::move(item);
    } else {
        if (!X11TrayIcon::trayIsThere())
            qCInfo(logTrayHelper) << "No system tray is available yet; the icon shows when one appears";
        presence_ = std::make_unique<X11TrayIcon>();
    }
    connect(presence_.get(), &TrayPresence::clicked, this, [this] { handleTrayIconClick(); });
    connect(presence_.get(), &TrayPresence::chosen, this, &TrayIcon::handleTrayMenuClick);
}

void TrayIcon::destroy() {
    destroyed_ = true;
    // Quit, chosen in the menu, runs inside the menu's own event: the icon and its menu go once that
    // has returned.
    if (presence_)
        presence_.release()->deleteLater();
}

QCoro::Task<bool> TrayIcon::isWindowVisibleOnTop() {
    const QPointer<QWindow> window = deps_.window;
    if (!window || !window->isVisible() || (window->windowStates() & Qt::WindowMinimized))
        co_return false;
    try {
        // The window may be destroyed during this wait; the QPointer then turns null, which the
        // last line checks.
        const QCborValue onTop = co_await deps_.runner.invokeMethod(QStringLiteral("isAppWindowOnTop"));
        // An answer other than the boolean true counts as not on top.
        co_return onTop.isTrue();
    } catch (const std::exception& error) {
        qCDebug(logTrayHelper) << "Asking whether the window is on top failed:" << error.what();
    }
    // Reached when the host could not answer: having the focus stands in for being on top.
    co_return window && window->isActive();
}

QCoro::Task<void> TrayIcon::handleTrayIconClick() {
    const bool onTop = co_await isWindowVisibleOnTop();
    // Read after the wait, since the window may have gone meanwhile.
    const QPointer<QWindow> window = deps_.window;
    if (!window)
        co_return;
    if (onTop)
        window->hide();
    else
        bringWindowToFront(*window);
}

void TrayIcon::handleTrayMenuClick(TrayEntry entry) {
    switch (entry) {
    case TrayEntry::open:
        if (deps_.window) {
            bringWindowToFront(*deps_.window);
            qCInfo(logTrayHelper) << "Window shown from the tray";
        }
        return;
    case TrayEntry::stopRecording:
        // A recording that stopped meanwhile leaves nothing to do.
        ignoreFailure(deps_.sessions.recording().stopIncomingRecording(), "Stopping the recording");
        return;
    case TrayEntry::endSession:
        ignoreFailure(deps_.sessions.lifecycle().endIncomingSession(
                          {.pushFinal = true, .quickScan = true, .reason = QStringLiteral("session-ended")}),
                      "Ending the session");
        return;
    case TrayEntry::close:
        deps_.exit.exitApp(false);
        return;
    }
}
