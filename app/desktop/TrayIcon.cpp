#include "desktop/TrayIcon.h"

#include "channel/MethodChannel.h"
#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "desktop/AppExit.h"
#include "desktop/AppIcon.h"
#include "desktop/WindowFront.h"
#include "session/host/WebcamSessionNotifier.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// A menu line shows "&" as a mnemonic mark unless doubled.
QString menuLabel(const QString& label) {
    QString escaped = label;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

QCoro::Task<void> ignoreFailure(QCoro::Task<void> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qCDebug(logTrayHelper) << what << "failed:" << error.what();
    }
}

} // namespace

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
    return {session->controller.alias, session->state.recordingState != WebcamRecordingState::idle};
}

void TrayIcon::followSessions() {
    const TraySessionStatus now = statusOf(deps_.sessions);
    if (now == status_)
        return;
    status_ = now;
    initTray();
}

void TrayIcon::initTray() {
    if (destroyed_)
        return;
    try {
        releaseIcon();
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            qCInfo(logTrayHelper) << "No system tray is available yet; the icon shows when one appears";
        icon_ = std::make_unique<QSystemTrayIcon>();
        icon_->setIcon(appIcon());
        items_ = trayMenuItems(status_);
        menu_ = std::make_unique<QMenu>();
        for (const TrayMenuItem& item : items_) {
            if (item.separator) {
                menu_->addSeparator();
                continue;
            }
            QAction* action = menu_->addAction(menuLabel(item.label));
            action->setEnabled(!item.disabled);
            if (const std::optional<TrayEntry> key = item.key)
                connect(action, &QAction::triggered, this,
                        [this, entry = *key] { handleTrayMenuClick(entry); });
        }
        icon_->setContextMenu(menu_.get());
        icon_->setToolTip(QStringLiteral("Vistaro"));
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        handleTrayIconClick();
                });
        icon_->show();
        Q_EMIT rebuilt();
    } catch (const std::exception& error) {
        qCWarning(logTrayHelper).noquote()
            << withError(QStringLiteral("Failed to init tray"), QString::fromUtf8(error.what()));
    }
}

void TrayIcon::destroy() {
    destroyed_ = true;
    releaseIcon();
}

void TrayIcon::releaseIcon() {
    if (icon_) {
        icon_->hide();
        icon_.release()->deleteLater();
    }
    if (menu_)
        menu_.release()->deleteLater();
}

QCoro::Task<bool> TrayIcon::isWindowVisibleOnTop() {
    const QPointer<QWindow> window = deps_.window;
    if (!window || !window->isVisible() || (window->windowStates() & Qt::WindowMinimized))
        co_return false;
    try {
        const QCborValue onTop = co_await deps_.runner.invokeMethod(QStringLiteral("isAppWindowOnTop"));
        co_return onTop.isTrue();
    } catch (const std::exception& error) {
        qCDebug(logTrayHelper) << "Asking whether the window is on top failed:" << error.what();
    }
    co_return window && window->isActive();
}

QCoro::Task<void> TrayIcon::handleTrayIconClick() {
    const bool onTop = co_await isWindowVisibleOnTop();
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
