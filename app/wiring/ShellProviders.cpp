/*
 * Joins the main shell and its screen models to discovery, pairing, the server and the webcam
 * sessions. The models that act on devices share one services object, which forwards each call to
 * the subsystem concerned and merges the changes of several notifiers into one signal; the simpler
 * models take settings, persistence or the version directly. Registration creates the models and
 * hands them to QML. A separate coroutine runs the startup tasks and afterwards tells the shell
 * that they are done.
 */
#include "wiring/ShellProviders.h"

#include "core/AppVersion.h"
#include "core/SettingsNotifier.h"
#include "net/nearby/DiscoveryRequester.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairingRequester.h"
#include "net/scan/ScanTrigger.h"
#include "session/host/HostSessionLifecycle.h"
#include "startup/StartupRun.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/PairingProviders.h"
#include "wiring/ScanTriggerProvider.h"
#include "wiring/ServerProvider.h"
#include "wiring/ThisDeviceProvider.h"
#include "wiring/WebcamSessionProviders.h"

#include <QQuickView>

namespace {

// The screens' services as the running program's subsystems give them. The objects are read from
// the container when used, never kept: the container disposes of them in its own order.
class DeviceServicesWiring : public DeviceServices {
public:
    explicit DeviceServicesWiring(Container* in)
        : in_(in) {
        // The four notifiers share one signal that does not name its source, so listeners read
        // again whatever they show. Reading the providers here creates all four with this object,
        // which means that none of them may read deviceServicesProvider while being created.
        for (const NotifierBase* source : std::initializer_list<const NotifierBase*>{
                 &in->read(nearbyDevicesProvider), &in->read(thisDeviceProvider), &in->read(serverProvider),
                 &in->read(webcamSessionProvider)})
            connect(source, &NotifierBase::changed, this, &DeviceServices::changed);
    }

    // Returned by value: the caller holds a snapshot and has to ask again after the changed signal
    // to see a newer list.
    NearbyDevicesState nearby() const override { return in_->read(nearbyDevicesProvider).state(); }
    Device thisDevice() const override { return in_->read(thisDeviceProvider).state(); }
    bool serverRunning() const override { return in_->read(serverProvider).state().has_value(); }
    std::optional<IncomingSession> incomingSession() const override {
        // The pointer is null when no session is coming in. Otherwise just the alias and a flag
        // are copied out, so the screens hold nothing that points into the notifier. A controller
        // called "Desk" whose recording is idle gives "Desk" and false; every other recording
        // state gives true.
        const IncomingWebcamSession* session = in_->read(webcamSessionProvider).incoming();
        if (!session)
            return std::nullopt;
        return IncomingSession{session->controller.alias,
                               session->state.recordingState != WebcamRecordingState::idle};
    }

    // If nothing has read the trigger before, the first scan creates it, and with it the object
    // that refreshes discovery after network changes.
    QCoro::Task<void> quickScan() override { return in_->read(scanTriggerProvider).quickScan(); }
    QCoro::Task<void> smartScan(bool afterServerStart) override {
        return in_->read(scanTriggerProvider).smartScan(afterServerStart);
    }
    QCoro::Task<void> triggerSmartScan() override {
        return in_->read(scanTriggerProvider).triggerSmartScan();
    }
    QCoro::Task<void> restartServer() override {
        // A task without a result can report an empty state only by throwing, so that case becomes
        // an exception here. The variant with a name and a port below passes the empty result on
        // instead, and its caller has to check for it.
        const std::optional<ServerState> state = co_await in_->read(serverProvider).restartServer();
        if (!state)
            throw std::runtime_error("The server did not start");
    }
    QCoro::Task<std::optional<std::pair<QString, int>>> restartServerWith(QString alias, int port) override {
        return restartServerForScreens(*in_, std::move(alias), port);
    }
    void clearNearbyDevices() override { in_->read(nearbyDevicesProvider).clearNearbyDevices(); }
    QCoro::Task<std::optional<Device>> fetchDeviceInfo(QString host, int port) override {
        return in_->read(discoveryRequesterProvider).fetchDeviceInfo(true, host, port, std::nullopt);
    }
    QCoro::Task<void> pairWithDevice(Device device, bool confirm) override {
        // Awaited instead of returned, so this task carries no result of its own: the caller
        // learns that the pairing call has ended, or gets its exception.
        co_await in_->read(pairingRequesterProvider).pairWithDevice(device, confirm);
    }
    QCoro::Task<void> endIncomingSession() override {
        // The screen supplies no details about the ending, so a SessionEnd with its default values
        // goes along.
        return in_->read(webcamSessionProvider).lifecycle().endIncomingSession(SessionEnd{});
    }
    QCoro::Task<void> cleanupUnpairedDevice(FavoriteDevice device) override {
        return in_->read(webcamSessionProvider).cleanupUnpairedDevice(device);
    }
    // Unlike its neighbours this is a plain call with no task, so there is nothing for the screen
    // to await.
    void applyPeerPermissions(const FavoriteDevice& device) override {
        in_->read(webcamSessionProvider).lifecycle().applyPeerPermissions(device);
    }

private:
    Container* in_;
};

} // namespace

// Handed out as the interface type, so the models cannot depend on the wiring class, which has no
// name outside the unnamed namespace.
const Provider<DeviceServices> deviceServicesProvider{
    "deviceServicesProvider",
    [](Container& container) { return std::make_shared<DeviceServicesWiring>(&container); }};

// Creating the shell model also creates the device services, and through their constructor the
// four notifiers they listen to. Reading this provider early therefore brings up a good part of
// the program.
const Provider<HomeShellModel> homeShellModelProvider{"homeShellModelProvider", [](Container& container) {
                                                          return std::make_shared<HomeShellModel>(
                                                              container.read(homeTabProvider),
                                                              container.read(settingsProvider),
                                                              container.read(deviceServicesProvider));
                                                      }};

// The favourites are passed in directly because the services object neither exposes the list nor
// signals its changes. The same holds for the devices tab and the add-device model below.
const Provider<WebcamTabModel> webcamTabModelProvider{"webcamTabModelProvider", [](Container& container) {
                                                          return std::make_shared<WebcamTabModel>(
                                                              container.read(settingsProvider),
                                                              container.read(favoriteDevicesProvider),
                                                              container.read(deviceServicesProvider));
                                                      }};

const Provider<DevicesTabModel> devicesTabModelProvider{"devicesTabModelProvider", [](Container& container) {
                                                            return std::make_shared<DevicesTabModel>(
                                                                container.read(settingsProvider),
                                                                container.read(favoriteDevicesProvider),
                                                                container.read(deviceServicesProvider));
                                                        }};

const Provider<AddDeviceModel> addDeviceModelProvider{"addDeviceModelProvider", [](Container& container) {
                                                          return std::make_shared<AddDeviceModel>(
                                                              container.read(settingsProvider),
                                                              container.read(favoriteDevicesProvider),
                                                              container.read(deviceServicesProvider));
                                                      }};

// Needs the settings alone, so this provider does not pull in the device services and the
// subsystems behind them.
const Provider<QuickOptionsModel> quickOptionsModelProvider{
    "quickOptionsModelProvider", [](Container& container) {
        return std::make_shared<QuickOptionsModel>(container.read(settingsProvider));
    }};

const Provider<WelcomeModel> welcomeModelProvider{"welcomeModelProvider", [](Container& container) {
                                                      return std::make_shared<WelcomeModel>(
                                                          container.read(persistenceProvider),
                                                          container.read(settingsProvider));
                                                  }};

const Provider<AboutModel> aboutModelProvider{
    "aboutModelProvider",
    [](Container& container) { return std::make_shared<AboutModel>(container.read(appVersionProvider)); }};

// Each read creates its model if it does not exist yet, so this call builds the whole set, device
// services included. The container remains the owner of the models.
void registerShellViewModels(Container& container) {
    container.read(homeShellModelProvider).registerForQml();
    container.read(webcamTabModelProvider).registerForQml();
    container.read(devicesTabModelProvider).registerForQml();
    container.read(addDeviceModelProvider).registerForQml();
    container.read(quickOptionsModelProvider).registerForQml();
    container.read(welcomeModelProvider).registerForQml();
    container.read(aboutModelProvider).registerForQml();
}

// The container and the window are held weakly, so a startup that is still waiting does not keep
// either alive after the program has let go of them. The run comes by reference and must outlive
// the task.
QCoro::Task<void> runShellStartup(std::weak_ptr<Container> state, QPointer<QQuickView> view,
                                  const StartupRun& run) {
    co_await runStartupTasks(state, view, run);
    // Everything is checked again because the program may have begun to close during the await.
    // lock() gives null once the container is gone, the QPointer is null once the window is
    // destroyed, and stopping() covers a shutdown that is under way while both still exist. The
    // locked pointer keeps the container alive through the call.
    if (const std::shared_ptr<Container> container = state.lock(); container && view && !run.stopping())
        container->read(homeShellModelProvider).markStartupDone();
}
