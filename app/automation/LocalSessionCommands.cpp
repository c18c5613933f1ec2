/*
 * Drives this computer's own webcam session and reports its state and the stored records as JSON.
 * run awaits the engine's action first and builds the answer afterwards, so the answer describes
 * the state that the action left. Starting a session returns that session, and photo and recording
 * starts return an artifact id. The other session commands share one closing answer, the current
 * session with the number of attached cameras.
 */
#include "automation/LocalSessionCommands.h"

#include "automation/CommandArguments.h"
#include "captures/records/RecordsProviders.h"
#include "core/Container.h"
#include "core/wire/EnumNames.h"
#include "wiring/LocalSessionProviders.h"
#include "wiring/WebcamSessionProviders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

namespace {

// Null rather than a missing key, so a session always has the same set of keys.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

QJsonObject sessionJson(const LocalWebcamSession& session) {
    QJsonArray cameras;
    for (const CameraDevice& camera : session.cameras)
        cameras.append(
            QJsonObject{{QStringLiteral("id"), camera.id}, {QStringLiteral("label"), camera.label}});
    QJsonObject capture;
    // capture stays an empty object when the runtime has no capture handle, and the last entry
    // below turns that into null.
    if (const CameraService::HandlePtr handle = session.runtime->capture) {
        capture = QJsonObject{{QStringLiteral("previewWidth"), handle->previewWidth},
                              {QStringLiteral("previewHeight"), handle->previewHeight}};
    }
    return QJsonObject{
        {QStringLiteral("sessionId"), session.sessionId},
        {QStringLiteral("cameras"), cameras},
        {QStringLiteral("selectedCameraId"), optionalText(session.selectedCameraId)},
        {QStringLiteral("selectedCameraName"), optionalText(session.selectedCameraName)},
        {QStringLiteral("recordingState"), enumName(session.recordingState)},
        {QStringLiteral("recordingArtifactId"), optionalText(session.recordingArtifactId)},
        {QStringLiteral("recordingElapsedMs"), session.recordingElapsedMs},
        {QStringLiteral("pendingArtifactIds"), QJsonArray::fromStringList(session.pendingArtifactIds)},
        {QStringLiteral("mirror"), session.mirror},
        {QStringLiteral("starting"), session.starting},
        {QStringLiteral("stableErrorCode"), optionalText(session.stableErrorCode)},
        {QStringLiteral("capture"), capture.isEmpty() ? QJsonValue() : QJsonValue(capture)},
    };
}

// Only a missing quality means standard. A present value must be one of the names: null or 5 reads
// as an empty text, matches neither and throws.
CaptureQuality qualityOf(const QJsonObject& command) {
    const QJsonValue value = command.value(u"quality");
    if (value.isUndefined())
        return CaptureQuality::standard;
    const std::optional<CaptureQuality> quality = enumFromName<CaptureQuality>(value.toString());
    if (!quality)
        throw std::invalid_argument("quality must be standard or high");
    return *quality;
}

} // namespace

LocalSessionCommands::LocalSessionCommands(Container& container)
    : container_(container) {}

// Keep in step with run: a name listed here without a branch there would do nothing and be
// answered with the session state.
bool LocalSessionCommands::handles(const QString& name) {
    static const QStringList names = {
        QStringLiteral("startLocalSession"),   QStringLiteral("localSession"),
        QStringLiteral("takeLocalPhoto"),      QStringLiteral("startLocalRecording"),
        QStringLiteral("stopLocalRecording"),  QStringLiteral("switchLocalCamera"),
        QStringLiteral("setLocalHighQuality"), QStringLiteral("endLocalSession"),
        QStringLiteral("listRecords")};
    return names.contains(name);
}

QCoro::Task<QJsonObject> LocalSessionCommands::run(QString name, QJsonObject command) {
    LocalSessionEngine& local = container_.read(localSessionProvider);
    if (name == u"startLocalSession") {
        // A missing port, or one that is not a whole number, is passed on as -1.
        const int port = command.value(u"port").toInt(-1);
        // The answer is built from the session this call returns, not from a later look at the
        // engine.
        const LocalWebcamSession session = co_await local.startLocalSession(port);
        co_return QJsonObject{{QStringLiteral("session"), sessionJson(session)}};
    }
    if (name == u"takeLocalPhoto") {
        // The quality is worked out before the engine is called, so a wrong one throws without a
        // photo being taken. Recording below follows the same order.
        const QString artifactId = co_await local.takeLocalPhoto(qualityOf(command));
        co_return QJsonObject{{QStringLiteral("artifactId"), artifactId}};
    }
    if (name == u"startLocalRecording") {
        const QString artifactId = co_await local.startLocalRecording(qualityOf(command));
        co_return QJsonObject{{QStringLiteral("artifactId"), artifactId}};
    }
    // These branches produce no answer of their own and go on to localSession() at the end. The
    // command "localSession" matches no branch and goes straight there. If an action throws, no
    // state is reported.
    if (name == u"stopLocalRecording")
        co_await local.stopLocalRecording();
    else if (name == u"switchLocalCamera") {
        co_await local.switchLocalCamera(requiredText(command, "cameraId"));
    } else if (name == u"setLocalHighQuality")
        co_await local.setLocalHighQuality(requiredBool(command, "high"));
    else if (name == u"endLocalSession")
        co_await local.stopLocalSession();
    else if (name == u"listRecords") {
        // The list is read only after the store has loaded; earlier it could lack records that are
        // on disk.
        co_await container_.read(recordsProvider).ready();
        co_return records();
    }
    co_return localSession();
}

QJsonObject LocalSessionCommands::localSession() const {
    const WebcamSessionNotifier& engine = container_.read(webcamSessionProvider);
    // A null pointer means no local session, which is answered as a null session and not as an
    // error.
    const LocalWebcamSession* session = engine.local();
    return QJsonObject{
        {QStringLiteral("session"), session ? QJsonValue(sessionJson(*session)) : QJsonValue()},
        {QStringLiteral("attachedCameras"), container_.read(captureEngineProvider).attachmentCount()},
    };
}

QJsonObject LocalSessionCommands::records() const {
    const RecordsNotifier& store = container_.read(recordsProvider);
    QJsonArray list;
    for (const RecordEntry& entry : store.state()) {
        // The record's own serialized text is parsed back, so a field added to recordToJson shows
        // up here without a change.
        QJsonObject record = QJsonDocument::fromJson(recordToJson(entry)).object();
        // The entry holds just a file name; the store's folder turns it into a path. A record
        // without a media file gets null.
        record.insert(QStringLiteral("mediaPath"),
                      entry.mediaFileName ? QJsonValue(store.folder().resolveRecordFile(*entry.mediaFileName))
                                          : QJsonValue());
        list.append(record);
    }
    return QJsonObject{{QStringLiteral("records"), list}};
}
