#pragma once

#include "automation/DeviceScreenCommands.h"
#include "automation/LocalSessionCommands.h"
#include "automation/SessionCommands.h"
#include "automation/SettingsCommands.h"
#include "automation/UiCommands.h"
#include "net/discovery/Device.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>

class Container;

// The commands of the automation channel (see AutomationChannel), each answered as a JSON object.
// Devices found by address are remembered, so that a pairing request can name them afterwards.
class AutomationCommands {
public:
    explicit AutomationCommands(Container& container);

    // Throws std::invalid_argument for an unknown command or a missing argument.
    QCoro::Task<QJsonObject> run(QJsonObject command);

    // The main window, which the window commands act on.
    void setWindow(QQuickWindow* window) { ui_.setWindow(window); }

private:
    QCoro::Task<QJsonObject> addDeviceByAddress(QString address);
    QCoro::Task<QJsonObject> requestPairing(QString fingerprint);
    QJsonObject nearbyDevices() const;
    QJsonObject favoriteDevices() const;
    QJsonObject pairingPage() const;
    QJsonObject answerPairingPage(bool approve);

    Container& container_;
    SessionCommands sessions_;
    QHash<QString, Device> foundByAddress_;
    LocalSessionCommands localSession_;
    DeviceScreenCommands deviceScreens_;
    SettingsCommands settings_;
    UiCommands ui_;
};
