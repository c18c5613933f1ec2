/*
 * Turns the session's document into JSON and back, and derives altered copies of it. The writer
 * leaves absent optionals out, and the reader takes those same four keys as optional. The reader
 * fills a local document and throws at the first value that does not fit, so its caller gets a
 * whole document or none. The derived documents are copies too; the one passed in is not changed.
 */
#include "session/model/SessionStateDocument.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"
#include "core/wire/WireIds.h"
#include "session/model/BoundedText.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>

SessionStateDocument SessionStateDocument::withoutRecording() const {
    SessionStateDocument copy = *this;
    copy.recordingArtifactId.reset();
    copy.recordingStartedAt.reset();
    copy.recordingElapsedMs.reset();
    return copy;
}

// A linear search over a list that the reader keeps to at most 100 entries. The result points into
// this document's own list, so it must not be used after the list changes or the document is gone.
const ArtifactDescriptor* SessionStateDocument::artifact(const QString& id) const {
    for (const ArtifactDescriptor& listed : artifacts) {
        if (listed.artifactId == id)
            return &listed;
    }
    return nullptr;
}

void writeSessionStateDocument(JsonWriter& out, const SessionStateDocument& document) {
    out.beginObject();
    out.field(u"sessionId", document.sessionId);
    // qint64 is long long, while std::int64_t is long on 64-bit Linux; the cast settles which type
    // the writer is called with.
    out.field(u"revision", std::int64_t(document.revision));
    out.field(u"phase", QString(nameOf(document.phase)));
    out.field(u"selectedCameraId", document.selectedCameraId);
    out.field(u"selectedCameraName", document.selectedCameraName);
    out.field(u"previewWidth", document.previewWidth);
    out.field(u"previewHeight", document.previewHeight);
    out.field(u"previewFps", document.previewFps);
    out.field(u"recordingState", QString(nameOf(document.recordingState)));
    // Each recording field is written by its own presence, not by the recording state. A document
    // set back to idle must therefore lose these fields too, as withoutRecording does, or the
    // reader refuses it.
    if (document.recordingArtifactId)
        out.field(u"recordingArtifactId", *document.recordingArtifactId);
    if (document.recordingStartedAt)
        out.field(u"recordingStartedAt", formatUtcTimestamp(*document.recordingStartedAt));
    if (document.recordingElapsedMs)
        out.field(u"recordingElapsedMs", std::int64_t(*document.recordingElapsedMs));
    writeSessionPermissionFields(out, document.permissions);
    out.key(u"artifacts").beginArray();
    for (const ArtifactDescriptor& artifact : document.artifacts)
        writeArtifactDescriptor(out, artifact);
    out.endArray();
    if (document.stableErrorCode)
        out.field(u"stableErrorCode", *document.stableErrorCode);
    out.endObject();
}

QByteArray sessionStateDocumentJson(const SessionStateDocument& document) {
    JsonWriter out;
    writeSessionStateDocument(out, document);
    return out.bytes();
}

SessionStateDocument parseSessionStateDocument(const QJsonValue& value) {
    using D = SessionStateDocument;
    const QJsonObject object = parseJsonObject(value);
    // With the required keys known to be there, the lookups below need no test for a missing key;
    // only the four optional ones are asked for with contains.
    checkObjectShape(
        object,
        {u"sessionId", u"revision", u"phase", u"selectedCameraId", u"selectedCameraName", u"previewWidth",
         u"previewHeight", u"previewFps", u"recordingState", u"canView", u"canTakePhotos", u"canRecordVideo",
         u"canSelectWebcam", u"artifacts"},
        {u"recordingArtifactId", u"recordingStartedAt", u"recordingElapsedMs", u"stableErrorCode"});

    const QJsonValue artifacts = object.value(u"artifacts");
    if (!artifacts.isArray() || artifacts.toArray().size() > D::maxArtifacts)
        throw FormatError("Invalid artifact list");
    D document;
    QSet<QString> artifactIds;
    // All artifacts are read before their ids are compared, so a malformed third one is reported
    // even when the first two share an id.
    for (const QJsonValue& item : artifacts.toArray())
        document.artifacts.append(parseArtifactDescriptor(item));
    for (const ArtifactDescriptor& artifact : std::as_const(document.artifacts)) {
        if (artifactIds.contains(artifact.artifactId))
            throw FormatError("Duplicate artifact ID");
        artifactIds.insert(artifact.artifactId);
    }

    document.recordingState = parseEnumByName<WebcamRecordingState>(object.value(u"recordingState"));
    // Only a missing key leaves the optional empty; a key that is present with null still goes to
    // its parser.
    if (object.contains(u"recordingArtifactId"))
        document.recordingArtifactId = parseOpaqueId(object.value(u"recordingArtifactId"));
    if (object.contains(u"recordingStartedAt"))
        document.recordingStartedAt = parseUtcTimestamp(object.value(u"recordingStartedAt"));
    if (object.contains(u"recordingElapsedMs"))
        document.recordingElapsedMs =
            parseBoundedInt(object.value(u"recordingElapsedMs"), 0, D::maxRecordingElapsedMs);
    // Presence counts, not the value: idle with a recordingElapsedMs of 0 is refused. In the other
    // states the artifact id alone is enough, as the start and the elapsed time may be absent.
    if (document.recordingState == WebcamRecordingState::idle) {
        if (document.recordingArtifactId || document.recordingStartedAt || document.recordingElapsedMs)
            throw FormatError("Idle recording has active metadata");
    } else if (!document.recordingArtifactId) {
        throw FormatError("Active recording lacks an artifact");
    }

    document.sessionId = parseOpaqueId(object.value(u"sessionId"));
    document.revision = parseBoundedInt(object.value(u"revision"), 0, D::maxRevision);
    document.phase = parseEnumByName<WebcamSessionPhase>(object.value(u"phase"));
    document.selectedCameraId = parseOpaqueId(object.value(u"selectedCameraId"));
    document.selectedCameraName =
        parseBoundedText(object.value(u"selectedCameraName"), D::maxCameraNameLength);
    // The bounds fit an int, so the narrowing loses nothing. Zero is accepted, which is also the
    // value of a new document.
    document.previewWidth = int(parseBoundedInt(object.value(u"previewWidth"), 0, 1920));
    document.previewHeight = int(parseBoundedInt(object.value(u"previewHeight"), 0, 1080));
    document.previewFps = int(parseBoundedInt(object.value(u"previewFps"), 0, 30));
    document.permissions = parseSessionPermissionFields(object);
    if (object.contains(u"stableErrorCode"))
        document.stableErrorCode = parseStableErrorCode(object.value(u"stableErrorCode"));
    return document;
}

SessionStateDocument withLiveElapsed(const SessionStateDocument& document, Instant now) {
    if (!document.recordingStartedAt || document.recordingState == WebcamRecordingState::idle)
        return document;
    const Instant start = *document.recordingStartedAt;
    SessionStateDocument live = document;
    // Stays 0 when the start lies ahead of now, as after the clock was set back. An elapsed time
    // already in the document is replaced in either case.
    live.recordingElapsedMs = 0;
    if (now > start) {
        // Unsigned, so that even the farthest instants apart cannot overflow the difference.
        const quint64 micros =
            quint64(now.microsecondsSinceEpoch()) - quint64(start.microsecondsSinceEpoch());
        // The division drops the rest: 1,999 microseconds give 1 ms. A recording of 31 minutes,
        // 1,860,000 ms, gives 1,800,000, the most that the reader accepts.
        live.recordingElapsedMs =
            qint64(std::min<quint64>(micros / 1000, SessionStateDocument::maxRecordingElapsedMs));
    }
    return live;
}
