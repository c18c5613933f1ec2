#pragma once

#include "core/Container.h"
#include "ui/devices/AddDeviceModel.h"
#include "ui/devices/DeviceServices.h"
#include "ui/devices/DevicesTabModel.h"
#include "ui/devices/HomeShellModel.h"
#include "ui/devices/QuickOptionsModel.h"
#include "ui/devices/WebcamTabModel.h"
#include "ui/settings/AboutModel.h"
#include "ui/settings/WelcomeModel.h"
#include "wiring/StartupTasks.h"

// The home shell's and the device screens' view models over the running program's subsystems.
extern const Provider<DeviceServices> deviceServicesProvider;
extern const Provider<HomeShellModel> homeShellModelProvider;
extern const Provider<WebcamTabModel> webcamTabModelProvider;
extern const Provider<DevicesTabModel> devicesTabModelProvider;
extern const Provider<AddDeviceModel> addDeviceModelProvider;
extern const Provider<QuickOptionsModel> quickOptionsModelProvider;
extern const Provider<WelcomeModel> welcomeModelProvider;
extern const Provider<AboutModel> aboutModelProvider;

// Hands the shell's view models to QML, before the root view loads.
void registerShellViewModels(Container& container);

// Runs the start-up tasks; once they have run, the shell reports a server that did not start.
QCoro::Task<void> runShellStartup(std::weak_ptr<Container> state, QPointer<QQuickView> view,
                                  const StartupRun& run);
