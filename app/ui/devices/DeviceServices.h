#pragma once

#include "net/discovery/Device.h"
#include "net/nearby/NearbyDevicesState.h"
#include "net/pairing/FavoriteDevice.h"
#include "ui/ServerRestartServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

// What the home shell and the device screens use of the network, the server and the sessions, beyond
// the settings and the paired devices they read directly. The running program joins it to the real
// subsystems; tests give a fake. `changed` is heard after any change of what the getters return.
class DeviceServices : public QObject, public ServerRestartServices {
    Q_OBJECT
public:
    // The session in which another device watches this computer's webcam.
    struct IncomingSession {
        QString controllerName;
        bool recording = false;
    };

    using QObject::QObject;

    virtual NearbyDevicesState nearby() const = 0;
    // This computer as other devices see it (alias "-" while the server is stopped).
    virtual Device thisDevice() const = 0;
    virtual bool serverRunning() const = 0;
    virtual std::optional<IncomingSession> incomingSession() const = 0;

    virtual QCoro::Task<void> quickScan() = 0;
    virtual QCoro::Task<void> smartScan(bool afterServerStart) = 0;
    // The scan of the refresh controls: a smart scan with a forced announcement.
    virtual QCoro::Task<void> triggerSmartScan() = 0;
    // Stops and starts the server with the settings' name and port; throws when it does not start.
    virtual QCoro::Task<void> restartServer() = 0;
    // The device answering at that address, asked to announce itself back; nothing on any failure.
    virtual QCoro::Task<std::optional<Device>> fetchDeviceInfo(QString host, int port) = 0;
    // Pairs, showing its own confirmation (when asked), progress and failures; never throws.
    virtual QCoro::Task<void> pairWithDevice(Device device, bool confirm) = 0;
    // Ends the session in which another device watches this computer; the controller is told.
    virtual QCoro::Task<void> endIncomingSession() = 0;
    // Ends the device's sessions and expires its transfers before it is forgotten; never throws.
    virtual QCoro::Task<void> cleanupUnpairedDevice(FavoriteDevice device) = 0;
    // A running session with the device takes over its new permissions.
    virtual void applyPeerPermissions(const FavoriteDevice& device) = 0;

Q_SIGNALS:
    void changed();
};
