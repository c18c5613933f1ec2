#include "channel/AppEntry.h"

#include "automation/AutomationStart.h"
#include "captures/records/RecordsProviders.h"
#include "channel/TerminationSignals.h"
#include "channel/WindowMessage.h"
#include "core/AppArgs.h"
#include "core/ConsoleLog.h"
#include "core/Container.h"
#include "core/DeviceInfo.h"
#include "core/Loggers.h"
#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"
#include "core/RunnerChannelProvider.h"
#include "core/SettingsNotifier.h"
#include "core/log/FrameTimings.h"
#include "core/startup/InitPersistence.h"
#include "core/theme/ActiveTheme.h"
#include "core/theme/DynamicPaletteNotifier.h"
#include "core/theme/WindowBrightness.h"
#include "desktop/AppIcon.h"
#include "desktop/AutoStart.h"
#include "desktop/WindowDimensionsService.h"
#include "desktop/WindowFront.h"
#include "desktop/portal/PortalSettings.h"
#include "i18n/AppLocale.h"
#include "i18n/Translations.h"
#include "net/identity/DeviceName.h"
#include "net/identity/SecurityContext.h"
#include "session/media/MediaDevices.h"
#include "startup/DescriptorLimit.h"
#include "startup/ErrorSnack.h"
#include "startup/FirstFrame.h"
#include "startup/ImageCacheLimit.h"
#include "startup/InstanceProbe.h"
#include "startup/ShowRequest.h"
#include "startup/ShowRoute.h"
#include "startup/StartupRun.h"
#include "ui/IconFont.h"
#include "ui/Loggers.h"
#include "ui/ViewModels.h"
#include "wiring/DesktopIntegration.h"
#include "wiring/LiveScreenProviders.h"
#include "wiring/RecordsProviders.h"
#include "wiring/SettingsScreens.h"
#include "wiring/ShellProviders.h"
#include "wiring/StartupTasks.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// The one state container of the process; it goes before the application object does. The start-up
// tasks hold it weakly, so that they stop when it goes.
std::shared_ptr<Container> stateContainer;
// The tray, the window watcher, the quit sequence and the sleep handler; they go before the container.
std::unique_ptr<DesktopIntegration> desktop;
// The settings screens' view models; they go before the desktop integration they use.
std::unique_ptr<SettingsScreens> settingsScreens;

// The start-up's coroutines, which ending the program stops and waits for first.
StartupRun startupRun;
// Longer than any one wait of the start-up (the server's readiness probe, at most about 11 s).
constexpr std::chrono::seconds startupStopLimit(30);

// The autostart setting is applied again this long after the start-up tasks.
constexpr int autoStartReapplyDelayMs = 2000;

const QUrl rootViewUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/Root/Root.qml"));
// The root view's property that makes its pairing overlay, set only after the first frame.
constexpr const char* pairingOverlayWanted = "pairingOverlayWanted";

bool hasOption(const QStringList& arguments, const char* one, const char* other) {
    return arguments.contains(QLatin1StringView(one)) || arguments.contains(QLatin1StringView(other));
}

IdentitySteps identitySteps() {
    return IdentitySteps{
        []() -> QCoro::Task<GeneratedIdentity> {
            const StoredSecurityContext made = co_await generateSecurityContext();
            co_return GeneratedIdentity{made.privateKey, made.certificate, made.certificateHash};
        },
        [](const QString& privateKey) { return sealPrivateKey(privateKey); },
        [] { return defaultDeviceName(); },
        [](const PreferencesStore& preferences) { return unusableStoredIdentity(preferences); },
    };
}

// The window frame's brightness from the stored theme mode, before the window first shows.
Brightness startBrightness(const PersistenceService& persistence) {
    const std::optional<QString> stored = persistence.preferences().getString(PreferenceKeys::themeMode);
    return brightnessOf(stored ? enumFromName<ThemeMode>(*stored).value_or(ThemeMode::system)
                               : ThemeMode::system);
}

// The host centres the window on the primary display; a failure leaves it where the system put it.
QCoro::Task<void> centreWindow(QPointer<MethodChannel> runner) {
    try {
        if (runner)
            co_await runner->invokeMethod(QStringLiteral("centerWindow"));
    } catch (const std::exception& error) {
        qCDebug(logWindowWatcher) << "Centring the window failed:" << error.what();
    }
}

// The show route's answer over the window: raising it waits until the reply is on its way.
std::shared_ptr<ShowRoute> showRouteOver(QQuickView& view) {
    const QPointer<QQuickView> window = &view;
    return std::make_shared<ShowRoute>(ShowRoute{[window](const HttpRequest& request) {
        return handleShowRequest(request, [window] {
            QTimer::singleShot(0, window, [window] {
                if (!window)
                    return;
                bringWindowToFront(*window);
                qCInfo(logInit) << "Window brought to the front";
            });
        });
    }});
}

// Everything before the first frame, in order; yields the state container, or nothing when another
// instance already runs (it shows its own window), or the window went away or the program was asked to
// end meanwhile.
QCoro::Task<std::unique_ptr<Container>> bootstrap(AppHost host) {
    const QPointer<QQuickView> window = host.window;
    const auto ending = [&window] { return !window || startupRun.stopping(); };
    std::shared_ptr<PersistenceService> persistence =
        co_await initPersistence(applicationSupportFolder(), translationsLocaleControl(), identitySteps());

    // The languages that do not ship inside the program, one after another.
    for (const AppLocale locale : localesNotBuiltIn()) {
        if (ending())
            co_return std::unique_ptr<Container>();
        co_await loadLanguageTable(locale);
    }
    if (ending())
        co_return std::unique_ptr<Container>();

    const bool otherInstance = co_await InstanceProbe::findRunningInstance(*persistence);
    if (otherInstance) {
        qCInfo(logInit) << "Another instance is running; it shows its window";
        co_return std::unique_ptr<Container>();
    }
    if (ending())
        co_return std::unique_ptr<Container>();

    setWindowBrightness(*host.window, startBrightness(*persistence));
    host.window->setIcon(appIcon());
    MethodChannel* runner = host.runnerChannel;
    WindowDimensionsService(persistence).setupInitialWindow(*host.window, [runner] { centreWindow(runner); });
    if (!hasOption(host.arguments, "/startup", "-startup"))
        bringWindowToFront(*host.window);
    limitImageCache();

    std::optional<DynamicPalette> palette = co_await loadDynamicPalette();
    if (ending())
        co_return std::unique_ptr<Container>();
    setDesktopColorScheme(co_await PortalSettings().colorScheme());
    if (ending())
        co_return std::unique_ptr<Container>();
    auto container = std::make_unique<Container>(std::vector<Container::Override>{
        Container::overrideWith(persistenceProvider, std::move(persistence)),
        Container::overrideWith(deviceRawInfoProvider,
                                std::make_shared<DeviceInfo>(thisPlatformDeviceInfo())),
        Container::overrideWith(argsProvider, std::make_shared<QStringList>(host.arguments)),
        Container::overrideWith(dynamicPaletteProvider,
                                std::make_shared<DynamicPaletteNotifier>(std::move(palette))),
        // The host's channel too, so that services reach it like any other state.
        runnerChannelOverride(*host.runnerChannel),
        // The window is not state of the container: the show route reaches it through this.
        Container::overrideWith(showRouteProvider, showRouteOver(*host.window)),
    });
    qCDebug(logInit).noquote() << container->read(settingsProvider).state().toString();
    // Creating the records store starts its loading in the background; nothing waits for it here.
    container->read(recordsProvider);
    co_return container;
}

// After the quit sequence, when the event loop has ended: the desktop services and the state container
// go, in that order. Tasks that waited on the state's services then learn that they closed, and end:
// each step of such a chain resumes from a posted event, and an event posted while posted events are
// being sent waits for the next pass, so a few passes let the chains run out before the program
// returns.
void releaseState() {
    constexpr int drainPasses = 8;
    settingsScreens.reset();
    desktop.reset();
    stateContainer.reset();
    for (int pass = 0; pass < drainPasses; ++pass)
        QCoreApplication::sendPostedEvents();
}

// The start-up tasks, then the autostart setting applied again a moment later and the sleep handler.
QCoro::Task<void> afterStartupTasks(std::weak_ptr<Container> state, QPointer<QQuickView> window) {
    const StartupRun::Token running(startupRun);
    if (startupRun.stopping())
        co_return;
    co_await runShellStartup(state, window, startupRun);
    if (!state.lock() || !desktop || startupRun.stopping())
        co_return;
    QTimer::singleShot(autoStartReapplyDelayMs, qApp, [state] {
        if (const std::shared_ptr<Container> container = state.lock())
            AutoStart().setAutoStart(container->read(settingsProvider).state().autostart);
    });
    desktop->registerSleepHandler();
}

// Before the program runs (or when it does not, as a second start) the window goes once the start-up
// has stopped.
QCoro::Task<void> endOnceStartupStopped(QPointer<QQuickView> window) {
    co_await startupRun.stop(startupStopLimit);
    if (window)
        QCoreApplication::postEvent(window, new WindowMessage(WindowMessage::closeWindowMessage,
                                                              WindowMessage::closeWindowParameter));
}

// The system's request to end the program runs the full shutdown first, which stops the start-up.
void onTermination(QPointer<QQuickView> window) {
    if (desktop) {
        desktop->exit().terminateApp();
        return;
    }
    endOnceStartupStopped(window);
}

// One line when the window has drawn its first frame, for the start-up benchmark.
void reportFirstFrame(QQuickView& window) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [connection] {
        QObject::disconnect(*connection);
        qCInfo(logInit) << "First frame drawn";
    });
}

// The icon font's configuration, read while the toolkit starts: the parsing of the system's font
// configuration and the loading of its caches need neither the toolkit nor its fonts.
std::future<std::optional<QString>> iconFontConfiguration;

// Waits for the icon font's configuration, or reads it now when nothing started it.
void finishIconFontConfiguration() {
    if (const std::optional<QString> failure =
            iconFontConfiguration.valid() ? iconFontConfiguration.get() : useIconFontFile())
        qCWarning(logInterface).noquote() << *failure;
}

// Runs the start-up and then shows the root view, whose first frame starts the start-up tasks. A
// start-up that fails ends the program: without its preferences, identity or window it cannot
// serve. A second start ends at once with exit code 0, never having shown its window.
QCoro::Task<void> start(AppHost host) {
    const StartupRun::Token running(startupRun);
    const QPointer<QQuickView> window = host.window;
    // The root view's files and the modules they import load on the engine's loader thread while the
    // start-up below runs, so that showing the view finds them loaded. The style is chosen first: the
    // controls take it when they are first imported.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QPointer<QQmlComponent> preloadedRoot =
        new QQmlComponent(host.engine, rootViewUrl, QQmlComponent::Asynchronous, host.engine);
    // Read while the start-up reaches them: the main thread then stays free to set up the modules
    // that the root view's loading imports.
    startReadingLanguageTables();
    try {
        stateContainer = co_await bootstrap(host);
    } catch (const std::exception& error) {
        finishIconFontConfiguration();
        qCCritical(logInit).noquote()
            << withError(QStringLiteral("Start-up failed"), QString::fromUtf8(error.what()));
        // Queued, because the start-up may fail before the event loop runs.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        co_return;
    }
    // The loader thread has the main thread set up each module it imports for the engine: waiting
    // for the icon font's configuration only now, after the start-up's own waits, keeps the main
    // thread free for that meanwhile. The rule is in place before the tray's menu or the view's
    // content first asks for a font.
    finishIconFontConfiguration();
    if (!window || startupRun.stopping()) {
        qCDebug(logInit) << "The window closed or the program was asked to end during start-up";
        stateContainer.reset();
        co_return;
    }
    if (!stateContainer) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        co_return;
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { releaseState(); });
    desktop = std::make_unique<DesktopIntegration>(*stateContainer, *host.window,
                                                   [] { return startupRun.stop(startupStopLimit); });
    desktop->initTray();
    stateContainer->read(activeThemeProvider).registerForQml();
    stateContainer->read(errorSnackProvider).registerForQml();
    registerViewModels(*stateContainer);
    registerShellViewModels(*stateContainer);
    registerLiveViewModels(*stateContainer);
    registerRecordsViewModels(*stateContainer, *host.window->engine());
    settingsScreens = std::make_unique<SettingsScreens>(*stateContainer, *desktop, *host.window);
    settingsScreens->registerForQml();
    startAutomationChannel(*stateContainer, *host.window);
    if (qEnvironmentVariableIsSet("VISTARO_REPORT_FIRST_FRAME"))
        reportFirstFrame(*host.window);
    registerFrameTimings(*host.window);
    host.window->setResizeMode(QQuickView::SizeRootObjectToView);
    host.window->setInitialProperties({{pairingOverlayWanted, false}});
    host.window->setSource(rootViewUrl);
    for (const QQmlError& error : host.window->errors())
        qCCritical(logInit).noquote() << error.toString();
    delete preloadedRoot;
    afterFirstFrame(*host.window, [state = std::weak_ptr<Container>(stateContainer), window] {
        if (QQuickItem* root = window ? window->rootObject() : nullptr)
            root->setProperty(pairingOverlayWanted, true);
        afterStartupTasks(state, window);
    });
}

} // namespace

void prepareApp() {
    iconFontConfiguration = std::async(std::launch::async, useIconFontFile);
}

void runApp(const AppHost& host) {
    ConsoleLog::install(hasOption(host.arguments, "-v", "--verbose"));
    raiseDescriptorLimit();
    if (const std::optional<int> cameras = MediaDevices::syntheticCameraOption(host.arguments))
        MediaDevices::setSyntheticCameraCount(*cameras);
    if (host.termination)
        QObject::connect(host.termination, &TerminationSignals::terminationRequested, host.window,
                         [window = QPointer<QQuickView>(host.window)] { onTermination(window); });
    start(host);
}
