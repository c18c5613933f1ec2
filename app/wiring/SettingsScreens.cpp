/*
 * Puts the settings screens on top of the running subsystems. The screen models call one services
 * object, which forwards to the container, the desktop integration or the window, and changes of
 * the server and the network come back through its single signal. The owning class builds that
 * object and the models over it, then hands the models to QML on request.
 */
#include "wiring/SettingsScreens.h"

#include "captures/records/RecordsProviders.h"
#include "core/AppArgs.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "core/theme/WindowBrightness.h"
#include "desktop/FirewallRules.h"
#include "desktop/ShutdownSequence.h"
#include "net/network/NetworkInfoProvider.h"
#include "net/scan/ScanTrigger.h"
#include "session/capture/CameraService.h"
#include "session/host/WebcamSessionNotifier.h"
#include "ui/Loggers.h"
#include "wiring/DesktopIntegration.h"
#include "wiring/MulticastProviders.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/ScanTriggerProvider.h"
#include "wiring/ServerProvider.h"
#include "wiring/WebcamSessionProviders.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQuickView>

namespace {

// The screens' services as the running program's subsystems give them. The objects are read from the
// container when used, never kept: the container disposes of them in its own order.
class SettingsServicesWiring : public SettingsServices {
public:
    SettingsServicesWiring(Container& in, DesktopIntegration& desktop, QQuickView& window)
        : in_(in)
        , desktop_(desktop)
        , window_(&window) {
        // Both sources feed one signal that does not tell them apart, so a listener has to ask
        // serverRunning() and localIps() again. Reading the providers here also creates both
        // notifiers if nothing has done so before.
        for (const NotifierBase* source : std::initializer_list<const NotifierBase*>{
                 &in.read(serverProvider), &in.read(networkInfoProvider)})
            connect(source, &NotifierBase::changed, this, &SettingsServices::changed);
    }

    bool serverRunning() const override { return in_.read(serverProvider).state().has_value(); }
    QStringList localIps() const override { return in_.read(networkInfoProvider).state().localIps; }

    QCoro::Task<std::optional<std::pair<QString, int>>> restartServerWith(QString alias, int port) override {
        return restartServerForScreens(in_, std::move(alias), port);
    }
    void clearNearbyDevices() override { in_.read(nearbyDevicesProvider).clearNearbyDevices(); }
    QCoro::Task<void> restartMulticast() override {
        // It answers whether the listener runs: not when multicast discovery is switched off, which
        // is the user's choice and no failure of the restart.
        co_await in_.read(multicastDiscoveryProvider).restartMulticast();
    }
    QCoro::Task<void> smartScan(bool afterServerStart) override {
        return in_.read(scanTriggerProvider).smartScan(afterServerStart);
    }

    QCoro::Task<QList<Camera>> listCameras() override {
        // A service of its own, so that listing never disturbs a session's webcam.
        const std::shared_ptr<CameraService> service = in_.read(webcamSessionProvider).newCameraService();
        QList<CameraDevice> listed;
        // C++ does not allow co_await inside a catch handler. The exception is therefore stored,
        // the service is disposed of after the block on success and failure alike, and only then
        // is the error thrown again.
        std::exception_ptr failure;
        try {
            listed = co_await service->listCameras();
        } catch (...) {
            failure = std::current_exception();
        }
        co_await service->disposeCameraService();
        if (failure)
            std::rethrow_exception(failure);
        // Only the id and the label are passed on, in the order in which they were listed. A
        // machine without cameras gives an empty list, not an error.
        QList<Camera> cameras;
        for (const CameraDevice& device : listed)
            cameras.append({device.deviceId, device.label});
        co_return cameras;
    }

    QCoro::Task<std::optional<QString>> addFirewallRules(QString portText, QString multicastText) override {
        // The temporary FirewallRules object lives until the end of the full expression, the
        // co_await included, so it is still there when the task resumes.
        const FirewallResult result = co_await FirewallRules().addFirewallRules(portText, multicastText);
        // Only a refusal gives the caller a text. Every other outcome comes back as nothing, so
        // the screen cannot tell those outcomes apart.
        if (result.outcome == FirewallResult::Outcome::refused)
            co_return std::optional(result.reason);
        co_return std::nullopt;
    }

    void initTray() override { desktop_.initTray(); }

    void applyThemeBrightness() override {
        // The QPointer turns null once the window is destroyed, in which case there is nothing to
        // colour. The brightness is worked out now, before the task starts, so a later change of
        // theme needs another call.
        if (window_)
            runThemeBrightness(window_, brightnessOf(in_.read(settingsProvider).state().themeMode));
    }

    QCoro::Task<void> resetAllData() override {
        // Everything that writes records or preferences stops first: the sessions end, the server stops,
        // pending records are written and the store closes.
        co_await desktop_.shutdown().shutdownCleanup(true);
        in_.read(recordsProvider).dispose();
        PersistenceService& persistence = in_.read(persistenceProvider);
        // The task has no result for the caller, so what remains on disk is reported in the log
        // together with its directory.
        if (!persistence.eraseAll())
            qCWarning(logInterface).noquote()
                << "Some records could not be deleted in" << persistence.recordsDirectory();
        qCInfo(logInterface) << "Deleted the records and every preference; the next start is a first start";
    }

private:
    // Started without being awaited, so no caller could receive an exception; it is caught and
    // logged here instead. The function is static and takes its arguments by value, so it does not
    // need the services object after a suspension.
    static QCoro::Task<void> runThemeBrightness(QPointer<QQuickView> window, Brightness brightness) {
        try {
            co_await ::applyThemeBrightness(*window, brightness);
        } catch (const std::exception& error) {
            qCWarning(logInterface) << "Failed to update window brightness:" << error.what();
        }
    }

    Container& in_;
    DesktopIntegration& desktop_;
    QPointer<QQuickView> window_;
};

} // namespace

// The services come first because each model below is given a reference to them.
SettingsScreens::SettingsScreens(Container& container, DesktopIntegration& desktop, QQuickView& window)
    : services_(std::make_unique<SettingsServicesWiring>(container, desktop, window)) {
    SettingsNotifier& settings = container.read(settingsProvider);
    screen_ =
        std::make_unique<SettingsScreenModel>(settings, *services_, container.read(dynamicPaletteProvider));
    languages_ = std::make_unique<LanguageModel>(settings, *services_);
    // The path and the arguments are fetched at construction, whereas the locale is a function and
    // is asked for at the time it is needed.
    networkLog_ = std::make_unique<NetworkLogModel>(
        container.read(networkLogProvider), settings, *services_,
        NetworkLogModel::System{.programPath = QCoreApplication::applicationFilePath(),
                                .arguments = container.read(argsProvider),
                                .localeName = [] { return QLocale::system().name(); }});
}

// Members are destroyed in reverse order of declaration, so the models go before the services they
// refer to. Moving services_ below the models in the class would break that.
SettingsScreens::~SettingsScreens() = default;

void SettingsScreens::registerForQml() {
    screen_->registerForQml();
    languages_->registerForQml();
    networkLog_->registerForQml();
}
