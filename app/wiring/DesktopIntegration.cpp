/*
 * Joins the desktop's events to the program: window, tray, exit, sleep and wake, appearance,
 * autostart and network changes. One ShutdownSequence, working through ShutdownWiring, serves both
 * the exit and the sleep handler. The constructor builds the parts and connects the notifiers,
 * while the tray and the sleep notifications start only when initTray and registerSleepHandler are
 * called. The container is held by reference throughout and must outlive this object and its
 * running tasks.
 */
#include "wiring/DesktopIntegration.h"

#include "captures/records/RecordsProviders.h"
#include "captures/transfer/TransferProgressNotifier.h"
#include "core/Container.h"
#include "core/PersistenceService.h"
#include "core/RunnerChannelProvider.h"
#include "core/SettingsNotifier.h"
#include "core/power/KeepAwake.h"
#include "core/theme/DynamicPaletteNotifier.h"
#include "desktop/AutoStart.h"
#include "desktop/SleepNotifications.h"
#include "desktop/TrayIcon.h"
#include "desktop/WindowDimensionsService.h"
#include "desktop/WindowWatcher.h"
#include "desktop/portal/DesktopAppearanceWatcher.h"
#include "i18n/TranslationProvider.h"
#include "i18n/Translations.h"
#include "net/network/NetworkInfoProvider.h"
#include "startup/ErrorSnack.h"
#include "wiring/LocalSessionProviders.h"
#include "wiring/MulticastProviders.h"
#include "wiring/ScanTriggerProvider.h"
#include "wiring/ServerProvider.h"
#include "wiring/WebcamSessionProviders.h"

#include <QCoreApplication>

namespace {

// The clean-up's services, read from the container at each step.
class ShutdownWiring : public ShutdownServices {
public:
    explicit ShutdownWiring(Container& in)
        : in_(in) {}

    QCoro::Task<void> endSessions(bool full) override {
        return in_.read(webcamSessionProvider).endSessions(full);
    }
    QCoro::Task<void> stopLocalSession() override {
        return in_.read(localSessionProvider).stopLocalSession();
    }
    QCoro::Task<void> stopServer() override { return in_.read(serverProvider).stopServer(true); }
    QCoro::Task<void> expireAllTransferLeases() override {
        return in_.read(artifactTransferProvider).expireAllTransferLeases();
    }
    void clearTransferProgress() override { in_.read(transferProgressProvider).clearTransferProgress(); }
    // Queued behind every records operation asked for before it.
    QCoro::Task<void> flushRecords() override { return in_.read(recordsProvider).flushRecordsIfDirty(); }
    QCoro::Task<void> releaseWakeLock() override { return releaseKeepAwake(); }
    // Only where multicast is on: with it off the program sends nothing on the local networks.
    QCoro::Task<void> sendExitAnnouncement() override {
        // The setting is read at the moment of the call, so a change made during the run counts.
        // When it is off, a task that ends at once is returned and the caller can await either
        // result alike.
        if (!in_.read(settingsProvider).state().multicastScan)
            return []() -> QCoro::Task<void> { co_return; }();
        return in_.read(multicastDiscoveryProvider).sendExitAnnouncement();
    }

private:
    Container& in_;
};

// Each step is awaited before the next, so the refresh and the scan start only after the network
// information's watch() has finished. An exception in one step skips those after it.
QCoro::Task<void> refreshAfterWake(Container& in) {
    co_await in.read(networkInfoProvider).watch();
    co_await in.read(scanTriggerProvider).requestNetworkRefresh();
    co_await in.read(scanTriggerProvider).quickScan();
}

} // namespace

// The shared pointer's deleter does nothing because the container owns the persistence service.
// Holding the pointer therefore does not keep the service alive.
std::shared_ptr<WindowDimensionsService> windowDimensionsOf(Container& container) {
    return std::make_shared<WindowDimensionsService>(
        std::shared_ptr<PersistenceService>(&container.read(persistenceProvider), [](auto*) {}));
}

// shutdown_ is built from *services_, so services_ has to be declared before it: members are
// initialised in the order of their declaration, not of this list.
DesktopIntegration::DesktopIntegration(Container& container, QQuickView& window,
                                       std::function<QCoro::Task<void>()> stopStartup)
    : container_(container)
    , window_(&window)
    , services_(std::make_unique<ShutdownWiring>(container))
    , shutdown_(std::make_unique<ShutdownSequence>(*services_)) {
    // Built before the window watcher, which takes a reference to it.
    exit_ = std::make_unique<AppExit>(AppExit::Dependencies{.window = QPointer<QWindow>(window_.data()),
                                                            .shutdown = *shutdown_,
                                                            .removeTray =
                                                                [this] {
                                                                    // Tested when the exit runs, not now: the tray does
                                                                    // not exist yet and never will if initTray is not
                                                                    // called.
                                                                    if (tray_)
                                                                        tray_->destroy();
                                                                },
                                                            .stopStartup = std::move(stopStartup)});
    watcher_ = std::make_unique<WindowWatcher>(
        WindowWatcher::Dependencies{.window = QPointer<QWindow>(window_.data()),
                                    .dimensions = windowDimensionsOf(container),
                                    .settings = container.read(settingsProvider),
                                    .exit = *exit_,
                                    .records = &container.read(recordsProvider)});
    appearance_ = std::make_unique<DesktopAppearanceWatcher>(container.read(dynamicPaletteProvider));
    // Uses the same shutdown sequence as the exit. The callback starts a new refresh task at each
    // call.
    sleepHandler_ = std::make_unique<DesktopSleepHandler>(DesktopSleepHandler::Dependencies{
        .shutdown = *shutdown_, .refreshAfterWake = [&container] { return refreshAfterWake(container); }});
    // The autostart entry follows the setting as the user changes it; a failure is shown.
    lastAutostart_ = container.read(settingsProvider).state().autostart;
    // With this object as the context, the connection ends when it is destroyed.
    connect(&container.read(settingsProvider), &NotifierBase::changed, this, [this, &container] {
        const bool autostart = container.read(settingsProvider).state().autostart;
        // The signal comes for every setting. A change of theme, say, leaves autostart equal to
        // the remembered value and stops here, so the system's entry is not written again.
        if (autostart == lastAutostart_)
            return;
        // Remembered before the write, so a failure is shown once and not again at each later
        // change of some other setting. The next attempt comes when the switch is flipped.
        lastAutostart_ = autostart;
        if (!AutoStart().setAutoStart(autostart))
            container.read(errorSnackProvider).show(text(TextKey::errorAutostartEditFailed));
    });
    // A new network: the sessions' connections are treated as interrupted (the scans refresh on their own).
    connect(&container.read(networkInfoProvider), &NotifierBase::changed, this,
            [&container] { container.read(webcamSessionProvider).markSessionsInterrupted(); });
}

// Defined here because deleting what the unique pointers hold needs the complete types, which the
// includes above supply.
DesktopIntegration::~DesktopIntegration() = default;

// May be called repeatedly: the icon is created the first time, and later calls only run its own
// initTray again.
void DesktopIntegration::initTray() {
    if (!tray_) {
        tray_ = std::make_unique<TrayIcon>(
            TrayIcon::Dependencies{.window = QPointer<QWindow>(window_.data()),
                                   .runner = container_.read(runnerChannelProvider),
                                   .sessions = container_.read(webcamSessionProvider),
                                   .exit = *exit_});
        // Connected only on creation, so one change of language leads to one call however often
        // this method ran. The tray as context drops the connection when the icon is deleted,
        // which keeps the lambda from using a null tray_.
        connect(TranslationProvider::create(nullptr, nullptr), &TranslationProvider::changed, tray_.get(),
                [this] { tray_->initTray(); });
    }
    tray_->initTray();
}

// A second call does nothing, so a sleep event is not handled twice.
void DesktopIntegration::registerSleepHandler() {
    if (sleep_)
        return;
    sleep_ = std::make_unique<SleepNotifications>(QDBusConnection::systemBus(),
                                                  QCoreApplication::applicationName());
    // The constructor has already made sleepHandler_, so it is there for the first event. Its task
    // is handed back to the notifier rather than dropped.
    sleep_->registerHandler([this](QString event) { return sleepHandler_->handleDesktopSleepEvent(event); });
}
