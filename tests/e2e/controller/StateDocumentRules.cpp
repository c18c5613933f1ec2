/*
 * Checks a session state document field by field and collects every fault as text rather than
 * stopping at the first. stateDocumentProblems checks the keys, then the values, then the rules
 * that tie fields together, and hands each artifact to checkArtifact, which works the same way;
 * both append to one list. The small predicates take a raw JSON value and test its type before its
 * content, so a missing or null value simply fails them. isLegalPhaseChange stands apart and
 * judges two successive phases from a fixed table.
 */
#include "e2e/controller/StateDocumentRules.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace {

const QStringList phases{"connecting",  "negotiating", "previewing", "reconnecting",
                         "windingDown", "ended",       "failed"};
const QStringList recordingStates{"idle", "starting", "recording", "stopping", "encoderFinalizing"};
const QStringList artifactStatuses{"reserved",     "capturing", "recording", "finalizing", "awaitingTransfer",
                                   "transferring", "complete",  "failed",    "canceled"};
const QStringList transferPhases{"idle",  "queued",   "preparing", "poster",
                                 "media", "complete", "failed",    "canceled"};

// Lowercase hexadecimal only: the same id written in capitals is refused.
bool isOpaqueIdText(const QJsonValue& value) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return value.isString() && form.match(value.toString()).hasMatch();
}

bool isUtcTime(const QJsonValue& value) {
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?Z$"));
    return value.isString() && form.match(value.toString()).hasMatch();
}

// Both bounds are inclusive. They are 64-bit because the size limit for videos, 4294967296, does
// not fit in 32 bits.
bool isIntegerIn(const QJsonValue& value, qint64 low, qint64 high) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // JSON has one number type, so a whole number is recognised by surviving the round trip
    // through an integer: 30.0 passes, 30.5 becomes 30 and fails.
    return number == double(qint64(number)) && number >= double(low) && number <= double(high);
}

bool isNameOf(const QJsonValue& value, const QStringList& names) {
    return value.isString() && names.contains(value.toString());
}

bool isBoundedText(const QJsonValue& value, int maximum) {
    if (!value.isString())
        return false;
    // Length is counted in code points, not UTF-16 units, so an emoji stored as a surrogate pair
    // counts once. Empty text is refused, as are control characters below 32 and 127.
    const QList<uint> points = value.toString().toUcs4();
    if (points.isEmpty() || points.size() > maximum)
        return false;
    return std::none_of(points.begin(), points.end(), [](uint point) { return point < 32 || point == 127; });
}

// Required keys present, nothing else but the optional ones, and no null anywhere at this level.
void checkKeys(const QJsonObject& object, const QStringList& required, const QStringList& optional,
               const QString& where, QStringList& problems) {
    // A required key that is absent is reported here and again as "bad" by its value check, so one
    // omission can give two entries.
    for (const QString& key : required)
        if (!object.contains(key))
            problems << where + QStringLiteral(": missing ") + key;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!required.contains(it.key()) && !optional.contains(it.key()))
            problems << where + QStringLiteral(": unknown key ") + it.key();
        // A key holding null counts as present for the loop above, so it needs a report of its
        // own. Nested objects are not entered.
        if (it->isNull())
            problems << where + QStringLiteral(": null ") + it.key();
    }
}

void checkArtifact(const QJsonObject& artifact, const QString& where, QStringList& problems) {
    checkKeys(
        artifact,
        {"artifactId", "kind", "quality", "status", "posterAvailable", "transferPhase", "retryAvailable"},
        {"capturedAt", "width", "height", "durationMs", "sizeBytes", "stableErrorCode"}, where, problems);
    // Selects the limits below: a width of 4000 is accepted for a photo (up to 4096) but not for a
    // video (up to 1920). A missing or unknown kind gets the video limits, besides its own "kind"
    // entry.
    const bool photo = artifact.value(u"kind") == QJsonValue(QStringLiteral("photo"));
    const auto expect = [&](bool ok, const char* what) {
        if (!ok)
            problems << where + QStringLiteral(": bad ") + QLatin1String(what);
    };
    expect(isOpaqueIdText(artifact.value(u"artifactId")), "artifactId");
    expect(isNameOf(artifact.value(u"kind"), {"photo", "video"}), "kind");
    expect(isNameOf(artifact.value(u"quality"), {"standard", "high"}), "quality");
    expect(isNameOf(artifact.value(u"status"), artifactStatuses), "status");
    expect(isNameOf(artifact.value(u"transferPhase"), transferPhases), "transferPhase");
    expect(artifact.value(u"posterAvailable").isBool(), "posterAvailable");
    expect(artifact.value(u"retryAvailable").isBool(), "retryAvailable");
    // Optional fields follow one pattern from here on: absent is fine, present must be valid.
    expect(!artifact.contains(u"capturedAt") || isUtcTime(artifact.value(u"capturedAt")), "capturedAt");
    expect(artifact.contains(u"width") == artifact.contains(u"height"), "dimensions (one without the other)");
    expect(!artifact.contains(u"width") || isIntegerIn(artifact.value(u"width"), 1, photo ? 4096 : 1920),
           "width");
    expect(!artifact.contains(u"height") || isIntegerIn(artifact.value(u"height"), 1, photo ? 4096 : 1080),
           "height");
    // Kept apart from the range check, so that a photo with a perfectly valid duration is still
    // reported.
    expect(!photo || !artifact.contains(u"durationMs"), "durationMs on a photo");
    expect(!artifact.contains(u"durationMs") || isIntegerIn(artifact.value(u"durationMs"), 1, 1800000),
           "durationMs");
    expect(!artifact.contains(u"sizeBytes") ||
               isIntegerIn(artifact.value(u"sizeBytes"), 1, photo ? 33554432 : 4294967296LL),
           "sizeBytes");
    expect(!artifact.contains(u"stableErrorCode") || artifact.value(u"stableErrorCode").isString(),
           "stableErrorCode");
}

} // namespace

// Problems come in the order of the checks, those of the document before those of its artifacts,
// and each begins with the place it concerns, such as "state: bad phase" or "artifact 3: bad
// width".
QStringList stateDocumentProblems(const QJsonObject& document) {
    QStringList problems;
    const QString where = QStringLiteral("state");
    checkKeys(document,
              {"sessionId", "revision", "phase", "selectedCameraId", "selectedCameraName", "previewWidth",
               "previewHeight", "previewFps", "recordingState", "canView", "canTakePhotos", "canRecordVideo",
               "canSelectWebcam", "artifacts"},
              {"recordingArtifactId", "recordingStartedAt", "recordingElapsedMs", "stableErrorCode"}, where,
              problems);
    const auto expect = [&](bool ok, const char* what) {
        if (!ok)
            problems << where + QStringLiteral(": bad ") + QLatin1String(what);
    };
    expect(isOpaqueIdText(document.value(u"sessionId")), "sessionId");
    expect(isIntegerIn(document.value(u"revision"), 0, 2147483647), "revision");
    expect(isNameOf(document.value(u"phase"), phases), "phase");
    expect(isOpaqueIdText(document.value(u"selectedCameraId")), "selectedCameraId");
    expect(isBoundedText(document.value(u"selectedCameraName"), 128), "selectedCameraName");
    expect(isIntegerIn(document.value(u"previewWidth"), 0, 1920), "previewWidth");
    expect(isIntegerIn(document.value(u"previewHeight"), 0, 1080), "previewHeight");
    expect(isIntegerIn(document.value(u"previewFps"), 0, 30), "previewFps");
    expect(isNameOf(document.value(u"recordingState"), recordingStates), "recordingState");
    for (const char* permission : {"canView", "canTakePhotos", "canRecordVideo", "canSelectWebcam"})
        expect(document.value(QLatin1String(permission)).isBool(), permission);
    // Any value other than "idle", even an unknown or missing one, takes the else branch and so
    // demands a recording artifact id. The start time and elapsed time stay optional there.
    const bool idle = document.value(u"recordingState") == QJsonValue(QStringLiteral("idle"));
    if (idle)
        expect(!document.contains(u"recordingArtifactId") && !document.contains(u"recordingStartedAt") &&
                   !document.contains(u"recordingElapsedMs"),
               "recording fields while idle");
    else
        expect(isOpaqueIdText(document.value(u"recordingArtifactId")), "recordingArtifactId");
    expect(!document.contains(u"recordingStartedAt") || isUtcTime(document.value(u"recordingStartedAt")),
           "recordingStartedAt");
    expect(!document.contains(u"recordingElapsedMs") ||
               isIntegerIn(document.value(u"recordingElapsedMs"), 0, 1800000),
           "recordingElapsedMs");
    expect(!document.contains(u"stableErrorCode") || document.value(u"stableErrorCode").isString(),
           "stableErrorCode");
    // toArray gives an empty array for anything that is not one, so the type is tested on the raw
    // value; the loop below then has nothing to visit. A list beyond 100 entries is reported once
    // and its entries are still checked.
    const QJsonArray artifacts = document.value(u"artifacts").toArray();
    expect(document.value(u"artifacts").isArray() && artifacts.size() <= 100, "artifacts");
    QSet<QString> ids;
    for (qsizetype i = 0; i < artifacts.size(); ++i) {
        // An entry that is not an object becomes an empty one, and so is reported for all its
        // missing keys.
        const QJsonObject artifact = artifacts.at(i).toObject();
        checkArtifact(artifact, QStringLiteral("artifact %1").arg(i), problems);
        const QString id = artifact.value(u"artifactId").toString();
        // The later entry is the one reported. Two artifacts without an id both read as empty
        // text, so the second counts as a repeat too.
        if (ids.contains(id))
            problems << QStringLiteral("artifact %1: repeated id").arg(i);
        ids.insert(id);
    }
    return problems;
}

// Staying in a phase is accepted before the table is consulted. "ended" and "failed" have no row,
// so value() gives an empty list and nothing leads out of them. A preview cannot fail directly:
// previewing to failed is refused, while previewing to windingDown to failed passes.
bool isLegalPhaseChange(const QString& from, const QString& to) {
    static const QHash<QString, QStringList> allowed{
        {"connecting", {"negotiating", "windingDown", "failed"}},
        {"negotiating", {"previewing", "windingDown", "failed"}},
        {"previewing", {"reconnecting", "windingDown"}},
        {"reconnecting", {"previewing", "windingDown"}},
        {"windingDown", {"ended", "failed"}},
    };
    return from == to || allowed.value(from).contains(to);
}
