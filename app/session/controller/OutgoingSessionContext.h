#pragma once

#include "artifacts/ArtifactDescriptor.h"
#include "artifacts/RecordEnums.h"
#include "artifacts/RemoteArtifactSession.h"
#include "artifacts/TransferEnums.h"
#include "net/discovery/Device.h"
#include "session/model/PreviewPreference.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What the controller's side of a session reads of, and asks of, the rest of this installation: our
// server, the preview settings, the records that receive the host's captures and their follow-up.
class OutgoingSessionContext {
public:
    virtual ~OutgoingSessionContext() = default;

    // The port our server listens on; none while it is stopped.
    virtual std::optional<int> serverPort() const = 0;
    // The preview to ask of this host: its own quality choice, else the general one, with the
    // settings' codec, frame rate and size limit.
    virtual PreviewPreference preferredPreview(const QString& hostFingerprint) const = 0;
    // The preview of that quality with this codec and frame rate, within the settings' size limit.
    virtual PreviewPreference previewFor(bool highQuality, WebcamPreviewCodec codec,
                                         WebcamFrameRate frameRate) const = 0;
    // The camera's name until the host has named it.
    virtual QString placeholderCameraLabel() const = 0;

    // Completes once the records store has loaded; fails with its error.
    virtual QCoro::Task<void> recordsReady() = 0;
    // The record that will receive a capture of the host, in status requested.
    virtual QCoro::Task<void> createRequestedRecord(Device host, QString artifactId, RecordKind kind,
                                                    CaptureQuality quality, QString webcamName) = 0;
    // Fails the record with the code when that is still allowed.
    virtual QCoro::Task<void> failRecord(QString artifactId, QString code) = 0;
    // Mirrors the host's view of one artifact into its record; the records store's errors propagate.
    virtual QCoro::Task<void> syncRemoteArtifactStatus(RemoteArtifactSession& session,
                                                       ArtifactDescriptor descriptor) = 0;
    // Stops the artifact's transfer and drops its record.
    virtual QCoro::Task<ArtifactTransferCancelResult> cancelIncomingArtifact(QString sessionId,
                                                                             QString artifactId) = 0;
};
