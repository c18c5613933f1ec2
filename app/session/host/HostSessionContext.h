#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What the host side of a session reads of, and tells, the rest of this installation.
class HostSessionContext {
public:
    virtual ~HostSessionContext() = default;

    // Our certificate's fingerprint, sent with every call to the controller.
    virtual QString ownFingerprint() const = 0;
    // The camera the user chose as default in the settings, if any.
    virtual std::optional<QString> defaultWebcamId() const = 0;
    // The folder where the camera writes fresh captures.
    virtual QString captureFolder() const = 0;
    // Adds or removes a reason to keep the computer awake; never fails.
    virtual void setKeepAwakeReason(const QString& reason, bool active) = 0;
    // Re-checks the known devices once a session has ended; never fails.
    virtual QCoro::Task<void> quickScan(bool force) = 0;
};
