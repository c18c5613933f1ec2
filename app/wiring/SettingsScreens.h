#pragma once

#include "ui/settings/LanguageModel.h"
#include "ui/settings/NetworkLogModel.h"
#include "ui/settings/SettingsScreenModel.h"
#include "ui/settings/SettingsServices.h"

#include <QPointer>
#include <memory>

class Container;
class DesktopIntegration;
class QQuickView;

// The settings screens' view models over the running program's subsystems, the desktop integration
// and the window. Made after the desktop integration and dropped before it.
class SettingsScreens {
public:
    SettingsScreens(Container& container, DesktopIntegration& desktop, QQuickView& window);
    ~SettingsScreens();

    // Hands the view models to QML, before the root view loads.
    void registerForQml();

    SettingsServices& services() { return *services_; }

private:
    std::unique_ptr<SettingsServices> services_;
    std::unique_ptr<SettingsScreenModel> screen_;
    std::unique_ptr<LanguageModel> languages_;
    std::unique_ptr<NetworkLogModel> networkLog_;
};
