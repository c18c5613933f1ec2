#pragma once

#include "artifacts/ArtifactDescriptor.h"
#include "core/wire/Instant.h"
#include "session/model/SessionPermissions.h"
#include "session/model/WebcamRecordingState.h"
#include "session/model/WebcamSessionPhase.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class JsonWriter;

// The host's description of one session, which it owns and pushes to the controller at every new
// revision. The recording fields are all absent while the recording is idle; otherwise at least
// recordingArtifactId is present.
struct SessionStateDocument {
    static constexpr qint64 maxRevision = 2'147'483'647;
    static constexpr int maxCameraNameLength = 128;
    static constexpr qsizetype maxArtifacts = 100;
    static constexpr qint64 maxRecordingElapsedMs = 1'800'000;

    QString sessionId;
    qint64 revision = 1;
    WebcamSessionPhase phase = WebcamSessionPhase::negotiating;
    QString selectedCameraId, selectedCameraName;
    int previewWidth = 0, previewHeight = 0, previewFps = 0;
    WebcamRecordingState recordingState = WebcamRecordingState::idle;
    std::optional<QString> recordingArtifactId;
    std::optional<Instant> recordingStartedAt;
    std::optional<qint64> recordingElapsedMs;
    SessionPermissions permissions; // written flat: canView ... canSelectWebcam
    QList<ArtifactDescriptor> artifacts;
    std::optional<QString> stableErrorCode;

    bool operator==(const SessionStateDocument&) const = default;

    // A changed document is a copy with fields replaced; these carry the rules that are more than that.
    // The copy without the three recording fields (the recording state itself is left as it is).
    SessionStateDocument withoutRecording() const;
    // The listed artifact with that id, or nullptr.
    const ArtifactDescriptor* artifact(const QString& id) const;
};

// The document's keys in their fixed order, the permissions flat between the recording fields and
// the artifacts; an absent optional is left out, never written as null.
void writeSessionStateDocument(JsonWriter& out, const SessionStateDocument& document);
QByteArray sessionStateDocumentJson(const SessionStateDocument& document);

// The strict reader, stopping at the first failure in this order: an object ("Invalid object"); the
// shape ("Invalid object shape"); artifacts, an array of at most 100 ("Invalid artifact list"); each
// artifact; distinct artifact ids ("Duplicate artifact ID"); recordingState; the recording fields
// that are present; none of them while idle ("Idle recording has active metadata"), else the artifact
// id ("Active recording lacks an artifact"); sessionId, revision, phase, selectedCameraId,
// selectedCameraName, previewWidth, previewHeight, previewFps; the four permissions; stableErrorCode.
SessionStateDocument parseSessionStateDocument(const QJsonValue& value);

// The document as it leaves the host: while a recording runs (a start time and a state other than
// idle) recordingElapsedMs is the whole milliseconds since its start, kept within 0..1800000;
// otherwise the document unchanged.
SessionStateDocument withLiveElapsed(const SessionStateDocument& document, Instant now = Instant::nowUtc());
