/*
 * Turns named JSON commands into calls on the outgoing session engine and the results back into
 * JSON objects. run tries the names one after another; starting a session and switching the camera
 * go through coroutines of their own. A name that matches no branch is answered with the state
 * snapshot, so handles is the check to make before run. This class keeps no session data: the
 * engine is read from the container for each command, and its session pointer is null when nothing
 * is viewed.
 */
#include "automation/SessionCommands.h"

#include "core/Container.h"
#include "core/wire/EnumNames.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/media/MediaDevices.h"
#include "wiring/OutgoingSessionProviders.h"

#include <QJsonArray>
#include <QSet>
#include <stdexcept>

namespace {

// Keep this list in step with the branches of run: a name added only here would be accepted and
// answered with the session state instead of an error.
const QStringList kCommands{QStringLiteral("startSession"),        QStringLiteral("sessionPhoto"),
                            QStringLiteral("sessionStartVideo"),   QStringLiteral("sessionStopVideo"),
                            QStringLiteral("sessionSwitchCamera"), QStringLiteral("sessionPreview"),
                            QStringLiteral("sessionEnd"),          QStringLiteral("sessionState")};

// Anything but the exact text "high" means standard, so a missing value, a number or "High" is not
// refused.
CaptureQuality qualityOf(const QJsonObject& command) {
    return command.value(u"quality").toString() == u"high" ? CaptureQuality::high : CaptureQuality::standard;
}

// The part shared by the answers of photo, recording, camera and preview commands. The phase is
// taken from the command's own result, not from the session kept by the engine.
QJsonObject resultJson(const CommandResult& result) {
    return QJsonObject{{QStringLiteral("revision"), result.revision},
                       {QStringLiteral("phase"), enumName(result.state.phase)},
                       {QStringLiteral("selectedCameraName"), result.state.selectedCameraName}};
}

// No value becomes JSON null, so the key stays in the answer and a reader can tell it from an
// empty text.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

} // namespace

SessionCommands::SessionCommands(Container& container)
    : container_(container) {}

bool SessionCommands::handles(const QString& name) {
    return kCommands.contains(name);
}

// Name and command are taken by value because the coroutine may suspend, and references to the
// caller's objects could dangle by the time it resumes.
QCoro::Task<QJsonObject> SessionCommands::run(QString name, QJsonObject command) {
    OutgoingSessionEngine& side = container_.read(outgoingSessionProvider);
    if (name == u"startSession") {
        if (!command.value(u"fingerprint").isString())
            throw std::invalid_argument("missing text argument fingerprint");
        co_return co_await startSession(command.value(u"fingerprint").toString());
    }
    if (name == u"sessionPhoto") {
        // The result lists artifacts without marking the new one, so the ids known beforehand must
        // be gathered before the await. With a and b known and a, b, c returned, c is the new
        // photo.
        QSet<QString> before;
        if (const OutgoingWebcamSession* session = side.session())
            for (const ArtifactDescriptor& artifact : session->state.artifacts)
                before.insert(artifact.artifactId);
        const CommandResult result = co_await side.commands().sendTakePhotoCommand(qualityOf(command));
        QJsonObject answer = resultJson(result);
        // Without a new photo the answer has no artifactId key at all; with several, the last in
        // the list wins, as insert replaces the earlier value.
        for (const ArtifactDescriptor& artifact : result.state.artifacts) {
            if (!before.contains(artifact.artifactId) && artifact.kind == RecordKind::photo)
                answer.insert(QStringLiteral("artifactId"), artifact.artifactId);
        }
        co_return answer;
    }
    if (name == u"sessionStartVideo") {
        const CommandResult result = co_await side.commands().sendStartVideoCommand(qualityOf(command));
        QJsonObject answer = resultJson(result);
        answer.insert(QStringLiteral("artifactId"), optionalText(result.state.recordingArtifactId));
        co_return answer;
    }
    if (name == u"sessionStopVideo")
        co_return resultJson(co_await side.commands().sendStopVideoCommand());
    if (name == u"sessionSwitchCamera") {
        // Left empty when cameraId is missing or not text, which makes switchCamera choose the
        // next camera itself.
        std::optional<QString> cameraId;
        if (const QJsonValue given = command.value(u"cameraId"); given.isString())
            cameraId = given.toString();
        co_return co_await switchCamera(cameraId);
    }
    if (name == u"sessionPreview")
        co_return resultJson(
            co_await side.commands().sendSetPreviewCommand(command.value(u"highQuality").toBool()));
    if (name == u"sessionEnd") {
        // With no session to end the answer is still true, so repeating the command does no harm.
        bool ended = true;
        if (const OutgoingWebcamSession* session = side.session())
            ended = co_await side.stopOutgoingSession(session->sessionId);
        co_return QJsonObject{{QStringLiteral("ended"), ended}};
    }
    co_return sessionState();
}

QCoro::Task<QJsonObject> SessionCommands::startSession(QString fingerprint) {
    const std::optional<FavoriteDevice> paired =
        container_.read(favoriteDevicesProvider).findByFingerprint(fingerprint);
    if (!paired)
        throw std::invalid_argument("no paired device with that fingerprint");
    if (!paired->hasKnownServer())
        throw std::invalid_argument("the paired device has no server known");
    // The address comes from the stored pairing record; nothing here looks for the device on the
    // network first.
    Device host;
    host.ip = paired->ip;
    host.port = paired->port;
    host.fingerprint = paired->fingerprint;
    host.alias = paired->alias;
    host.deviceModel = paired->deviceModel;
    host.deviceType = paired->deviceType;
    // Nothing here keeps the cancel token, so this command offers no way to cancel a start under
    // way.
    const OutgoingWebcamSession started = co_await container_.read(outgoingSessionProvider)
                                              .start()
                                              .startOutgoingSession(host, std::make_shared<CancelToken>());
    co_return QJsonObject{{QStringLiteral("sessionId"), started.sessionId}};
}

QCoro::Task<QJsonObject> SessionCommands::switchCamera(std::optional<QString> cameraId) {
    OutgoingSessionEngine& side = container_.read(outgoingSessionProvider);
    if (!cameraId) {
        // The next camera after the selected one, as the live screen's switch button does.
        const OutgoingWebcamSession& session = side.commands().requirePreviewingOutgoingSession();
        const QList<CameraDescriptor>& cameras = session.cameras;
        qsizetype at = 0;
        while (at < cameras.size() && cameras.at(at).id != session.state.selectedCameraId)
            ++at;
        // Must come before the modulo below, which would divide by zero on an empty list.
        if (cameras.isEmpty())
            throw std::invalid_argument("the host lists no camera");
        // Wraps round at the end: with three cameras and the last selected, at is 2 and (2 + 1) %
        // 3 gives 0, the first.
        cameraId = cameras.at((at + 1) % cameras.size()).id;
    }
    // A camera id given by the caller is sent as it is, without being looked up in the session's
    // list.
    co_return resultJson(co_await side.commands().sendSelectCameraCommand(*cameraId));
}

QJsonObject SessionCommands::sessionState() const {
    const OutgoingSessionEngine& side = container_.read(outgoingSessionProvider);
    QJsonObject state;
    // Reported whether or not a session is viewed now, so a caller can still learn why the last
    // one ended.
    const std::optional<EndedWebcamSession>& ended = side.engine().state().lastEnded;
    state.insert(QStringLiteral("lastEnded"),
                 ended ? QJsonValue(QJsonObject{{QStringLiteral("reason"), ended->first},
                                                {QStringLiteral("sessionId"), ended->second}})
                       : QJsonValue());
    const OutgoingWebcamSession* session = side.session();
    // The session key is present as null here, and the runtime is not touched.
    if (!session) {
        state.insert(QStringLiteral("session"), QJsonValue());
        return state;
    }
    QJsonArray cameras;
    for (const CameraDescriptor& camera : session->cameras)
        cameras.append(QJsonObject{{QStringLiteral("id"), camera.id}, {QStringLiteral("name"), camera.name}});
    QJsonArray pending;
    for (const QString& id : session->pendingArtifactIds)
        pending.append(id);
    const ControllerPreviewRuntime& runtime = *session->runtime;
    // phase is the session's own and hostPhase the one in the state it holds, so the two may
    // differ. Before there is a peer connection, framesDecoded is 0.
    state.insert(
        QStringLiteral("session"),
        QJsonObject{{QStringLiteral("sessionId"), session->sessionId},
                    {QStringLiteral("phase"), enumName(session->phase)},
                    {QStringLiteral("hostPhase"), enumName(session->state.phase)},
                    {QStringLiteral("previewing"), session->previewing},
                    {QStringLiteral("revision"), session->lastRevision},
                    {QStringLiteral("firstFrame"), runtime.firstFrame},
                    {QStringLiteral("frameWidth"), runtime.frameWidth},
                    {QStringLiteral("frameHeight"), runtime.frameHeight},
                    {QStringLiteral("framesDecoded"),
                     runtime.peerConnection ? runtime.peerConnection->framesDecoded() : 0},
                    {QStringLiteral("selectedCameraId"), session->state.selectedCameraId},
                    {QStringLiteral("selectedCameraName"), session->state.selectedCameraName},
                    {QStringLiteral("recordingArtifactId"), optionalText(session->state.recordingArtifactId)},
                    {QStringLiteral("cameras"), cameras},
                    {QStringLiteral("pendingArtifactIds"), pending}});
    // Benchmarks time the preview from B's camera to A's sink by the frames' stamps.
    if (MediaDevices::stampingEnabled() && runtime.peerConnection) {
        // Each entry is a pair, the frame first and its latency in milliseconds second.
        QJsonArray stamped;
        for (const auto& [frame, latencyMs] : runtime.peerConnection->renderer().stampedFrames())
            stamped.append(QJsonArray{frame, latencyMs});
        // toObject gives a copy, so the extended object has to be put back under the same key
        // below.
        QJsonObject withStamps = state.value(u"session").toObject();
        withStamps.insert(QStringLiteral("stampedFrames"), stamped);
        state.insert(QStringLiteral("session"), withStamps);
    }
    return state;
}
