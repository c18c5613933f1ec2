#include "wiring/StartupTasks.h"

#include "captures/records/RecordsProviders.h"
#include "core/ConsoleLog.h"
#include "core/Container.h"
#include "core/Loggers.h"
#include "core/PersistenceService.h"
#include "core/theme/ActiveTheme.h"
#include "core/theme/WindowBrightness.h"
#include "i18n/Translations.h"
#include "net/network/NetworkInfoProvider.h"
#include "startup/ErrorSnack.h"
#include "startup/StartupRun.h"
#include "wiring/ScanTriggerProvider.h"
#include "wiring/ServerProvider.h"

#include <QQuickView>
#include <exception>

namespace {

void logFailure(const char* step, const std::exception& error) {
    qCWarning(logInit).noquote() << withError(QLatin1StringView(step) + QStringLiteral(" failed"),
                                              QString::fromUtf8(error.what()));
}

// The container while the program runs; nothing once it began to end.
Container* live(const std::weak_ptr<Container>& state) {
    return state.lock().get();
}

// The container, while the program runs and the start-up has not been asked to stop.
Container* goingOn(const std::weak_ptr<Container>& state, const QPointer<QQuickView>& view,
                   const StartupRun& run) {
    return view && !run.stopping() ? live(state) : nullptr;
}

} // namespace

QCoro::Task<void> runStartupTasks(std::weak_ptr<Container> state, QPointer<QQuickView> view,
                                  const StartupRun& run) {
    Container* container = goingOn(state, view, run);
    if (!container)
        co_return;
    // Paired devices no longer know this one: the user learns why, once, at the start that made it.
    if (container->read(persistenceProvider).identityRenewed())
        container->read(errorSnackProvider).show(text(TextKey::errorIdentityRenewed));
    try {
        const Brightness brightness =
            container->read(activeThemeProvider).dark() ? Brightness::dark : Brightness::light;
        QCoro::Task<void> applied = applyThemeBrightness(*view, brightness);
        co_await std::move(applied);
    } catch (const std::exception& error) {
        logFailure("Applying the theme brightness", error);
    }

    container = goingOn(state, view, run);
    if (!container)
        co_return;
    try {
        QCoro::Task<void> loaded = container->read(recordsProvider).ready();
        co_await std::move(loaded);
    } catch (const std::exception& error) {
        if (live(state))
            logFailure("Loading the records", error);
    }

    container = goingOn(state, view, run);
    if (!container)
        co_return;
    try {
        QCoro::Task<void> watching = container->read(networkInfoProvider).watch();
        co_await std::move(watching);
    } catch (const std::exception& error) {
        logFailure("Watching the network", error);
    }

    container = goingOn(state, view, run);
    if (!container)
        co_return;
    try {
        QCoro::Task<std::optional<ServerState>> started =
            container->read(serverProvider).startServerFromSettings();
        co_await std::move(started);
    } catch (const std::exception& error) {
        logFailure("Starting the server", error);
        if (Container* now = live(state); now && view)
            now->read(errorSnackProvider).show(text(TextKey::errorCouldNotStartServer));
    }

    container = goingOn(state, view, run);
    if (!container)
        co_return;
    // Also after a failed server start: the scan decides itself what it can do without a server.
    try {
        // The start-up form: no re-check of known devices and no automatic subnet scan.
        QCoro::Task<void> scanned = container->read(scanTriggerProvider).smartScan(true);
        co_await std::move(scanned);
    } catch (const std::exception& error) {
        logFailure("Scanning at start-up", error);
    }
    qCInfo(logInit) << "Start-up tasks done";
}
