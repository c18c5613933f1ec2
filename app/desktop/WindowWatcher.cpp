/*
 * Turns the main window's events into saved geometry, a close decision and a record re-check. The
 * event filter remembers the newest position and size and restarts a single-shot timer, whose
 * timeout writes them through the dimensions service. A close request goes to handleWindowClose,
 * which stops that timer and writes at once. While closing_ is set, no save is scheduled and a
 * second close request does nothing.
 */
#include "desktop/WindowWatcher.h"

#include "captures/records/RecordsNotifier.h"
#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "core/SettingsNotifier.h"
#include "core/theme/PlatformBrightness.h"
#include "core/theme/WindowBrightness.h"
#include "desktop/AppExit.h"
#include "desktop/WindowDimensionsService.h"

#include <QEvent>
#include <exception>

namespace {

void logFailure(const QString& text, const std::exception& error) {
    qCWarning(logWindowWatcher).noquote() << withError(text, QString::fromUtf8(error.what()));
}

// The caller drops the returned task, so exceptions are caught and logged here; nothing would
// await them elsewhere.
QCoro::Task<void> refreshRecords(QPointer<RecordsNotifier> records) {
    try {
        co_await records->verifyRecordFilesExist();
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Record availability refresh failed"), error);
    }
}

} // namespace

WindowWatcher::WindowWatcher(Dependencies deps, QObject* parent)
    : QObject(parent)
    , deps_(std::move(deps)) {
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, [this] {
        try {
            persistWindowDimensions();
        } catch (const std::exception& error) {
            logFailure(QStringLiteral("Failed to persist window dimensions"), error);
        }
    });
    if (deps_.window)
        deps_.window->installEventFilter(this);
    connect(&PlatformBrightness::instance(), &PlatformBrightness::changed, this, [this] {
        if (deps_.window && deps_.settings.state().themeMode == ThemeMode::system)
            syncWindowBrightness(*deps_.window);
    });
}

WindowWatcher::~WindowWatcher() {
    if (deps_.window)
        deps_.window->removeEventFilter(this);
}

bool WindowWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched != deps_.window.data())
        return false;
    switch (event->type()) {
    case QEvent::Move:
        lastPosition_ = QPointF(deps_.window->position());
        scheduleSave();
        break;
    case QEvent::Resize:
        lastSize_ = QSizeF(deps_.window->size());
        scheduleSave();
        break;
    case QEvent::FocusIn:
        onFocus();
        break;
    case QEvent::Close:
        // The window stays: it goes to the tray, or the quit sequence destroys it in the end.
        event->ignore();
        handleWindowClose();
        return true;
    default:
        break;
    }
    // False lets the window handle the event itself; only a close is swallowed.
    return false;
}

// Starting a running timer restarts it: moves at 0, 100 and 200 ms give one save, at about 500 ms.
void WindowWatcher::scheduleSave() {
    if (closing_)
        return;
    saveTimer_.start();
}

void WindowWatcher::persistWindowDimensions() {
    if (!deps_.window)
        return;
    // Each half falls back on its own: after a resize alone, the position still comes from the
    // window.
    const QPointF position = lastPosition_.value_or(QPointF(deps_.window->position()));
    const QSizeF size = lastSize_.value_or(QSizeF(deps_.window->size()));
    lastPosition_ = position;
    lastSize_ = size;
    if (deps_.dimensions)
        deps_.dimensions->saveWindowDimensionsIfOnScreen(position, size);
}

void WindowWatcher::handleWindowClose() {
    if (closing_ || !deps_.window)
        return;
    // Set before hiding, so that geometry events from here on cannot start the timer again.
    closing_ = true;
    saveTimer_.stop();
    deps_.window->hide();
    try {
        // Written at once: the save is one small atomic file replacement.
        persistWindowDimensions();
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to persist window dimensions while closing"), error);
    }
    if (!deps_.settings.state().closeToTray) {
        qCInfo(logWindowWatcher) << "Window closed; quitting";
        // The quit logs its own failures and always ends the program: closing stays set.
        deps_.exit.exitApp(true);
        return;
    }
    qCInfo(logWindowWatcher) << "Window closed to the tray";
    // The window lives on in the tray, so later moves must be saved and the next close handled
    // again.
    closing_ = false;
}

void WindowWatcher::onFocus() {
    RecordsNotifier* records = deps_.records;
    // The filter can see focus before the records store exists or has loaded; such a focus is
    // skipped, not queued.
    if (!records || !records->initialized().state())
        return;
    refreshRecords(records);
}
