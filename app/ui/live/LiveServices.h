#pragma once

#include "captures/records/RecordEntry.h"
#include "net/client/CancelToken.h"
#include "net/discovery/Device.h"
#include "session/host/WebcamSessionState.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// What the live screens use of the session engine, the records and the network. The running program
// joins it to the real subsystems; tests give a fake. `changed` is heard after any change of the
// session state, the records or the transfer progress.
class LiveServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const WebcamSessionState& sessionState() const = 0;
    // The record with that id, null when there is none; valid until the records change.
    virtual const RecordEntry* findRecord(const QString& id) const = 0;
    // The absolute path of a record's file inside the records folder, empty when it has none.
    virtual QString recordFile(const QString& name) const = 0;
    // The transferred fraction of an artifact of a session, 0 when unknown.
    virtual double transferProgress(const QString& sessionId, const QString& artifactId) const = 0;
    // True when the record is complete and its file is there; a vanished file marks it missingFile.
    virtual QCoro::Task<bool> checkRecordMediaAvailable(QString recordId) = 0;
    // The live picture of the session in the slot (outgoing or local), once it has one: its size and rate.
    struct LivePicture {
        int width = 0, height = 0, fps = 0;
    };
    virtual std::optional<LivePicture> livePicture() const = 0;
    // The live picture of the session in the slot (outgoing or local) goes to this QVideoSink from now
    // on; nullptr detaches it.
    virtual void showLivePicture(QObject* sink) = 0;

    // The session this installation views on a paired host. The start yields the new session's id.
    virtual QCoro::Task<QString> startOutgoingSession(Device host, std::shared_ptr<CancelToken> cancel) = 0;
    virtual QCoro::Task<bool> stopOutgoingSession(QString sessionId) = 0;
    virtual QCoro::Task<void> endOutgoingSession(bool notifyHost) = 0;
    // Whether the device still answers on the network.
    virtual QCoro::Task<bool> probeDevice(Device device) = 0;
    virtual QCoro::Task<void> requestRemoteCapture(RecordKind kind, CaptureQuality quality) = 0;
    virtual QCoro::Task<void> sendStopVideoCommand() = 0;
    virtual QCoro::Task<void> sendSelectCameraCommand(QString cameraId) = 0;
    virtual QCoro::Task<void> sendSetPreviewCommand(bool highQuality) = 0;
    virtual void setControllerPreviewMirror(bool mirror) = 0;
    virtual void findControllerArtifact(const std::optional<QString>& artifactId) = 0;
    virtual QCoro::Task<void> cancelRemoteArtifactTransfer(QString artifactId) = 0;

    // This computer's own webcam.
    virtual QCoro::Task<void> startLocalSession() = 0;
    virtual QCoro::Task<void> stopLocalSession() = 0;
    virtual QCoro::Task<void> takeLocalPhoto(CaptureQuality quality) = 0;
    virtual QCoro::Task<void> startLocalRecording(CaptureQuality quality) = 0;
    virtual QCoro::Task<void> stopLocalRecording() = 0;
    virtual QCoro::Task<void> setLocalHighQuality(bool high) = 0;
    virtual QCoro::Task<void> switchLocalCamera(QString cameraId) = 0;
    virtual void setLocalPreviewMirror(bool mirror) = 0;
    virtual void setLocalViewedArtifact(const std::optional<QString>& artifactId) = 0;

Q_SIGNALS:
    void changed();
};
