// The real program as webcam host with two synthetic cameras, driven over HTTPS and WebRTC by a
// controller written from the wire format alone (controller/): pairing, preflight, a session with
// every command, the two ways a controller ends it, two sessions asked for at once, and a controller
// that vanishes.
#include "core/wire/WireIds.h"
#include "e2e/controller/ProgramInstance.h"
#include "e2e/controller/StateDocumentRules.h"
#include "e2e/controller/TestController.h"
#include "support/FakeLogind.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// Generous limits that only bound hangs: a sanitizer build of the program on a busy machine.
constexpr int startLimitMs = 60000;
constexpr int mediaLimitMs = 60000;

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QStringList keysOf(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

QString phaseOf(const ControllerSession& session) {
    return session.state().value(u"phase").toString();
}

QStringList sorted(QStringList keys) {
    keys.sort();
    return keys;
}

// The pushes of a session by revision; a revision pushed twice must be the same document (the
// recording clock aside).
std::map<qint64, QJsonObject> byRevision(const QList<PushedState>& pushes) {
    std::map<qint64, QJsonObject> documents;
    for (const PushedState& push : pushes) {
        QJsonObject document = push.document;
        const auto known = documents.find(push.revision);
        if (known != documents.end()) {
            QJsonObject before = known->second;
            before.remove(QStringLiteral("recordingElapsedMs"));
            document.remove(QStringLiteral("recordingElapsedMs"));
            EXPECT_EQ(before, document) << "revision " << push.revision << " pushed with two contents";
        }
        documents.emplace(push.revision, push.document);
    }
    return documents;
}

QJsonObject artifactIn(const QJsonObject& document, const QString& artifactId) {
    for (const QJsonValue& artifact : document.value(u"artifacts").toArray())
        if (artifact.toObject().value(u"artifactId").toString() == artifactId)
            return artifact.toObject();
    return {};
}

// The values a field of the document (or of one artifact in it) takes, revision after revision,
// without repeats.
QStringList trail(const std::map<qint64, QJsonObject>& documents, const QString& field,
                  const QString& artifactId = {}) {
    QStringList values;
    for (const auto& [revision, document] : documents) {
        const QJsonObject holder = artifactId.isEmpty() ? document : artifactIn(document, artifactId);
        const QString value = holder.value(field).toString();
        if (!holder.isEmpty() && !value.isEmpty() && (values.isEmpty() || values.last() != value))
            values << value;
    }
    return values;
}

// Pushes carry the latest document, so a change that another one follows at once may never be
// pushed: what the pushes showed must be the expected steps in order, some perhaps skipped, ending
// where they end.
::testing::AssertionResult stepsOf(const QStringList& shown, const QStringList& expected) {
    qsizetype next = 0;
    for (const QString& value : shown) {
        while (next < expected.size() && expected[next] != value)
            ++next;
        if (next == expected.size())
            return ::testing::AssertionFailure()
                   << shown.join(u", ").toStdString() << " is not in order within "
                   << expected.join(u", ").toStdString();
        ++next;
    }
    if (shown.isEmpty() || shown.last() != expected.last())
        return ::testing::AssertionFailure()
               << shown.join(u", ").toStdString() << " does not end with " << expected.last().toStdString();
    return ::testing::AssertionSuccess();
}

class HostSessionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ProgramInstance>(
            ProgramInstance::Options{QStringLiteral(LUMIVIEW_PATH), home.path(), hostEnvironment()});
        ASSERT_TRUE(host->waitReady(std::chrono::milliseconds(startLimitMs))) << host->output().toStdString();
        controller = std::make_unique<TestController>(QStringLiteral("127.0.0.1"), host->port());
        ASSERT_EQ(awaitTask(controller->pairWith(*host)), 200) << host->output().toStdString();
    }

    void TearDown() override {
        if (controller) {
            EXPECT_EQ(controller->server().problems(), QStringList());
        }
        if (host) {
            EXPECT_EQ(host->stop(), 0) << host->output().toStdString();
            if (HasFailure())
                std::cerr << host->output().toStdString();
        }
    }

    // What the host gets on top of the environment of its home.
    virtual QProcessEnvironment hostEnvironment() { return {}; }

    // Created, its first document as the answer gives it, and the preview decoding frames.
    void startPreview(ControllerSession& session) {
        const HostReply created = awaitTask(session.create());
        ASSERT_EQ(created.status, 201) << created.body.toStdString();
        ASSERT_TRUE(waitUntil([&] { return session.peer().framesDecoded() >= 30; }, mediaLimitMs))
            << "decoded " << session.peer().framesDecoded() << ", connection "
            << session.peer().connectionState().toStdString();
        ASSERT_TRUE(waitUntil([&] { return phaseOf(session) == u"previewing"; }, mediaLimitMs))
            << compact(session.state()).toStdString();
    }

    // Until the host has pushed at least that revision.
    bool waitForPush(const ControllerSession& session, qint64 revision) {
        return waitUntil(
            [&] {
                const auto pushes = controller->server().pushesOf(session.id());
                return std::any_of(pushes.begin(), pushes.end(),
                                   [&](const PushedState& push) { return push.revision >= revision; });
            },
            mediaLimitMs);
    }

    bool busy() {
        const HostReply preflight = awaitTask(controller->preflight());
        EXPECT_EQ(preflight.status, 200) << preflight.body.toStdString();
        return preflight.json.value(u"busy").toBool();
    }

    // The session is gone from the host: its routes no longer know the token, and DELETE says so. An
    // ended session is still read while the host winds it down, which a loaded machine draws out.
    void expectGone(ControllerSession& session) {
        HostReply read;
        waitUntil(
            [&] {
                read = awaitTask(session.read());
                return read.status != 200;
            },
            mediaLimitMs);
        EXPECT_EQ(read.status, 401) << read.body.toStdString();
        EXPECT_EQ(read.code(), QStringLiteral("invalid-session-token"));
        const HostReply removed = awaitTask(session.remove());
        EXPECT_EQ(removed.status, 404) << removed.body.toStdString();
        EXPECT_EQ(removed.code(), QStringLiteral("session-not-found"));
        EXPECT_FALSE(busy());
    }

    QTemporaryDir home;
    std::unique_ptr<ProgramInstance> host;
    std::unique_ptr<TestController> controller;
};

// Preflight, create, preview, photo, recording, camera switch, preview change and the end command:
// every step answered as the wire says, every change pushed as a new revision. The captures go to the
// controller's artifact routes, which refuse them for want of room: each is tried three times and
// then shown failed with the controller's own code, retry still possible.
TEST_F(HostSessionEndToEnd, ASessionRunsEveryCommandAndEndsByCommand) {
    const HostReply preflight = awaitTask(controller->preflight());
    ASSERT_EQ(preflight.status, 200) << preflight.body.toStdString();
    EXPECT_EQ(keysOf(preflight.json), sorted({"protocolVersion", "captureAvailable", "busy", "hasCamera",
                                              "permissions", "supports", "maxPreview", "limits"}));
    EXPECT_EQ(preflight.json.value(u"protocolVersion"), QStringLiteral("V10"));
    EXPECT_EQ(preflight.json.value(u"captureAvailable"), true);
    EXPECT_EQ(preflight.json.value(u"busy"), false);
    EXPECT_EQ(preflight.json.value(u"hasCamera"), true);
    EXPECT_EQ(preflight.json.value(u"permissions").toObject(), (QJsonObject{{"canView", true},
                                                                            {"canTakePhotos", true},
                                                                            {"canRecordVideo", true},
                                                                            {"canSelectWebcam", true}}));
    EXPECT_EQ(preflight.json.value(u"supports").toObject(), (QJsonObject{{"photo", true}, {"video", true}}));
    EXPECT_EQ(preflight.json.value(u"maxPreview").toObject(),
              (QJsonObject{{"width", 1920}, {"height", 1080}, {"fps", 30}}));
    EXPECT_EQ(preflight.json.value(u"limits").toObject(), (QJsonObject{{"maxRecordingDurationMs", 1800000},
                                                                       {"maxPhotoBytes", 33554432},
                                                                       {"maxVideoBytes", 4294967296.0}}));

    auto session = controller->newSession();
    ASSERT_NO_FATAL_FAILURE(startPreview(*session));
    const QJsonObject answer = session->answer();
    EXPECT_EQ(keysOf(answer), sorted({"sessionId", "answerSdp", "state", "cameras", "selectedCameraId",
                                      "canTakePhotos", "canRecordVideo", "canSelectWebcam"}));
    EXPECT_EQ(answer.value(u"sessionId").toString(), session->id());
    EXPECT_TRUE(answer.value(u"answerSdp").toString().startsWith(u"v=0"));
    const QJsonObject first = answer.value(u"state").toObject();
    EXPECT_EQ(first.value(u"revision").toInteger(), 1);
    EXPECT_EQ(first.value(u"phase"), QStringLiteral("negotiating"));
    EXPECT_EQ(first.value(u"recordingState"), QStringLiteral("idle"));
    EXPECT_EQ(first.value(u"artifacts").toArray().size(), 0);
    EXPECT_EQ(first.value(u"selectedCameraId"), answer.value(u"selectedCameraId"));
    const QJsonArray cameras = answer.value(u"cameras").toArray();
    ASSERT_EQ(cameras.size(), 2) << compact(answer).toStdString();
    for (const QJsonValue& camera : cameras)
        EXPECT_TRUE(isOpaqueId(camera.toObject().value(u"id")));
    EXPECT_FALSE(QJsonDocument(answer).toJson().contains("synthetic-"))
        << "system device ids never leave the host";
    // Candidates both ways: ours in the create request and posted after the answer, the host's posted to us.
    EXPECT_EQ(session->initialCandidates(), 1);
    EXPECT_FALSE(session->candidatePosts().isEmpty());
    for (int status : session->candidatePosts())
        EXPECT_EQ(status, 200);
    EXPECT_FALSE(controller->server().candidatesOf(session->id()).isEmpty());
    EXPECT_TRUE(busy());

    // A photo: listed, finished, then queued for the controller.
    const QString photo = newOpaqueId();
    const HostReply photoReply = awaitTask(session->takePhoto(photo));
    ASSERT_EQ(photoReply.status, 200) << photoReply.body.toStdString();
    EXPECT_EQ(keysOf(photoReply.json), sorted({"commandId", "revision", "state"}));
    EXPECT_EQ(photoReply.json.value(u"revision"),
              photoReply.json.value(u"state").toObject().value(u"revision"));
    const QJsonObject photoArtifact = artifactIn(photoReply.json.value(u"state").toObject(), photo);
    EXPECT_EQ(photoArtifact.value(u"kind"), QStringLiteral("photo"));
    EXPECT_TRUE(QStringList({QStringLiteral("awaitingTransfer"), QStringLiteral("transferring")})
                    .contains(photoArtifact.value(u"status").toString()))
        << compact(photoArtifact).toStdString();
    EXPECT_FALSE(photoArtifact.contains(u"stableErrorCode"));
    EXPECT_GT(photoArtifact.value(u"width").toInt(), 0);
    EXPECT_GT(photoArtifact.value(u"sizeBytes").toInteger(), 0);
    ASSERT_TRUE(waitForPush(*session, photoReply.json.value(u"revision").toInteger()));

    // A recording of about two seconds: the clock runs in the document without a push of its own.
    const QString video = newOpaqueId();
    const HostReply started = awaitTask(session->startVideo(video));
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    const QJsonObject recording = started.json.value(u"state").toObject();
    EXPECT_EQ(recording.value(u"recordingState"), QStringLiteral("recording"));
    EXPECT_EQ(recording.value(u"recordingArtifactId").toString(), video);
    EXPECT_TRUE(recording.contains(u"recordingStartedAt"));
    EXPECT_EQ(artifactIn(recording, video).value(u"status"), QStringLiteral("recording"));
    QElapsedTimer recorded;
    recorded.start();
    waitUntil([&] { return recorded.elapsed() >= 2000; }, 10000);
    const HostReply during = awaitTask(session->read());
    ASSERT_EQ(during.status, 200) << during.body.toStdString();
    EXPECT_EQ(during.json.value(u"recordingState"), QStringLiteral("recording"));
    EXPECT_GE(during.json.value(u"recordingElapsedMs").toInteger(), 1000);
    const HostReply stopped = awaitTask(session->stopVideo(video));
    ASSERT_EQ(stopped.status, 200) << stopped.body.toStdString();
    const QJsonObject afterRecording = stopped.json.value(u"state").toObject();
    EXPECT_EQ(afterRecording.value(u"recordingState"), QStringLiteral("idle"));
    EXPECT_FALSE(afterRecording.contains(u"recordingArtifactId"));
    const QJsonObject videoArtifact = artifactIn(afterRecording, video);
    EXPECT_EQ(videoArtifact.value(u"kind"), QStringLiteral("video"));
    EXPECT_TRUE(QStringList({QStringLiteral("awaitingTransfer"), QStringLiteral("transferring")})
                    .contains(videoArtifact.value(u"status").toString()))
        << compact(videoArtifact).toStdString();
    EXPECT_GE(videoArtifact.value(u"durationMs").toInteger(), 1000);
    ASSERT_TRUE(waitForPush(*session, stopped.json.value(u"revision").toInteger()));

    // The other camera: a 1920 × 1080 picture fitted into the 1280 × 720 preview, frames still flowing.
    const QString other = cameras.at(0).toObject().value(u"id") == answer.value(u"selectedCameraId")
                              ? cameras.at(1).toObject().value(u"id").toString()
                              : cameras.at(0).toObject().value(u"id").toString();
    const HostReply switched = awaitTask(session->selectCamera(other));
    ASSERT_EQ(switched.status, 200) << switched.body.toStdString();
    EXPECT_EQ(switched.json.value(u"cameras").toArray().size(), 2);
    const QJsonObject afterSwitch = switched.json.value(u"state").toObject();
    EXPECT_EQ(afterSwitch.value(u"selectedCameraId").toString(), other);
    EXPECT_EQ(afterSwitch.value(u"previewWidth"), 1280);
    EXPECT_EQ(afterSwitch.value(u"previewHeight"), 720);
    const qint64 beforeMore = session->peer().framesDecoded();
    EXPECT_TRUE(waitUntil([&] { return session->peer().framesDecoded() >= beforeMore + 30; }, mediaLimitMs));

    // A smaller preview at 15 fps: the document says so and the decoded frames shrink.
    const HostReply previewed =
        awaitTask(session->setPreview({640, 360, QStringLiteral("h264"), QStringLiteral("fps15")}));
    ASSERT_EQ(previewed.status, 200) << previewed.body.toStdString();
    const QJsonObject smaller = previewed.json.value(u"state").toObject();
    EXPECT_EQ(smaller.value(u"previewWidth"), 640);
    EXPECT_EQ(smaller.value(u"previewHeight"), 360);
    EXPECT_EQ(smaller.value(u"previewFps"), 15);
    EXPECT_TRUE(waitUntil([&] { return session->peer().frameSize() == QSize(640, 360); }, mediaLimitMs))
        << session->peer().frameSize().width() << "x" << session->peer().frameSize().height();

    // Both captures given up after their three attempts, with the controller's code and a retry open.
    const auto lastShown = [&](const QString& artifactId) {
        return artifactIn(controller->server().pushesOf(session->id()).last().document, artifactId);
    };
    for (const QString& artifactId : {photo, video}) {
        EXPECT_TRUE(waitUntil([&] { return lastShown(artifactId).value(u"status").toString() == u"failed"; },
                              mediaLimitMs))
            << compact(lastShown(artifactId)).toStdString();
        const QJsonObject given = lastShown(artifactId);
        EXPECT_EQ(given.value(u"stableErrorCode"), QStringLiteral("insufficient-storage"));
        EXPECT_EQ(given.value(u"transferPhase"), QStringLiteral("failed"));
        EXPECT_EQ(given.value(u"retryAvailable"), true);
        EXPECT_EQ(controller->server().artifactRequests().count(QStringLiteral("POST ") + artifactId +
                                                                QStringLiteral("/prepare")),
                  3);
    }

    // The end command: winding down in the reply, ended by push, then gone.
    const qint64 beforeEnd = session->revision();
    const HostReply ended = awaitTask(session->end());
    ASSERT_EQ(ended.status, 200) << ended.body.toStdString();
    EXPECT_EQ(ended.json.value(u"state").toObject().value(u"phase"), QStringLiteral("windingDown"));
    EXPECT_EQ(ended.json.value(u"revision").toInteger(), beforeEnd + 1);
    ASSERT_TRUE(waitUntil([&] { return phaseOf(*session) == u"ended"; }, mediaLimitMs))
        << compact(session->state()).toStdString();
    EXPECT_FALSE(session->state().contains(u"stableErrorCode"));
    expectGone(*session);

    // What the controller saw, revision after revision. A push that waits behind one in flight carries
    // the latest document, so the end's answer may be the only document that shows the winding down.
    auto documents = byRevision(controller->server().pushesOf(session->id()));
    documents.emplace(ended.json.value(u"revision").toInteger(), ended.json.value(u"state").toObject());

    ASSERT_FALSE(documents.empty());
    EXPECT_GT(documents.begin()->first, 1) << "the first document is the answer's, never pushed";
    EXPECT_EQ(documents.rbegin()->second.value(u"phase"), QStringLiteral("ended"));
    EXPECT_EQ(documents.rbegin()->first, session->revision());
    QString phase = QStringLiteral("negotiating");
    for (const auto& [revision, document] : documents) {
        const QString next = document.value(u"phase").toString();
        EXPECT_TRUE(isLegalPhaseChange(phase, next)) << phase.toStdString() << " -> " << next.toStdString();
        phase = next;
    }
    const QStringList threeAttempts = {
        "awaitingTransfer", "transferring", "awaitingTransfer", "transferring", "awaitingTransfer",
        "transferring",     "failed"};
    EXPECT_TRUE(stepsOf(trail(documents, QStringLiteral("status"), photo),
                        QStringList{"capturing", "finalizing"} + threeAttempts));
    EXPECT_TRUE(stepsOf(trail(documents, QStringLiteral("status"), video),
                        QStringList{"recording", "finalizing"} + threeAttempts));
    EXPECT_TRUE(stepsOf(trail(documents, QStringLiteral("recordingState")),
                        {"idle", "starting", "recording", "stopping", "encoderFinalizing", "idle"}));
    EXPECT_EQ(session->problems(), QStringList());
}

// Two creates at the same moment: one session, the other request refused busy; the winner previews
// and DELETE ends it with a final push.
TEST_F(HostSessionEndToEnd, TwoCreatesAtOnceOneWinsAndDeleteEndsIt) {
    auto first = controller->newSession();
    auto second = controller->newSession();
    QCoro::Task<HostReply> firstCreate = first->create();
    QCoro::Task<HostReply> secondCreate = second->create();
    const HostReply firstReply = awaitTask(std::move(firstCreate));
    const HostReply secondReply = awaitTask(std::move(secondCreate));
    const bool firstWon = firstReply.status == 201;
    const HostReply& lost = firstWon ? secondReply : firstReply;
    ControllerSession& winner = firstWon ? *first : *second;
    ControllerSession& loser = firstWon ? *second : *first;
    ASSERT_EQ((firstWon ? secondReply : firstReply).status, 409)
        << firstReply.body.toStdString() << " / " << secondReply.body.toStdString();
    EXPECT_EQ(lost.json, (QJsonObject{{"message", "webcam-busy"}, {"code", "webcam-busy"}}));

    ASSERT_TRUE(waitUntil([&] { return winner.peer().framesDecoded() >= 30; }, mediaLimitMs));
    const HostReply removed = awaitTask(winner.remove());
    EXPECT_EQ(removed.status, 200) << removed.body.toStdString();
    EXPECT_EQ(removed.json, QJsonObject());
    ASSERT_TRUE(waitUntil([&] { return phaseOf(winner) == u"ended"; }, mediaLimitMs))
        << compact(winner.state()).toStdString();
    EXPECT_TRUE(controller->server().pushesOf(loser.id()).isEmpty());
    expectGone(winner);
    EXPECT_EQ(winner.problems(), QStringList());
}

// The controller vanishes (its peer connection closed, its server gone, no more reads of the
// session): the host gives the session up within its reconnection limit, frees the camera, and the
// next session starts cleanly. Only the preflight, which is not part of the session, watches.
TEST_F(HostSessionEndToEnd, AVanishedControllerIsGivenUpAndTheNextSessionEndsWithTheProgram) {
    auto gone = controller->newSession();
    ASSERT_NO_FATAL_FAILURE(startPreview(*gone));
    gone->vanish();
    controller->server().close();

    QElapsedTimer since;
    since.start();
    // Within the preflight's rate limit of 20 a minute.
    while (busy() && since.elapsed() < 100000)
        waitUntil([] { return false; }, 4000);
    ASSERT_FALSE(busy()) << "still busy " << since.elapsed() << " ms after the controller vanished";
    std::cout << "given up " << since.elapsed() << " ms after the controller vanished" << std::endl;
    expectGone(*gone);

    // The next session starts, and is still open when the program is asked to end: it quits cleanly
    // (the fixture's tear-down expects exit code 0).
    controller->server().listen();
    auto next = controller->newSession();
    ASSERT_NO_FATAL_FAILURE(startPreview(*next));
    EXPECT_EQ(next->problems(), QStringList());
}

TEST_F(HostSessionEndToEnd, ATerminatedHostEndsTheSessionFirstAndExitsCleanly) {
    auto session = controller->newSession();
    ASSERT_NO_FATAL_FAILURE(startPreview(*session));

    EXPECT_EQ(host->stop(), 0);
    const QByteArray output = host->output();
    host.reset();
    // The one shutdown ran in its order: the session, then the server; no step failed.
    const qsizetype asked = output.indexOf("[TrayHelper] Ending on the system's request");
    const qsizetype stopped = output.indexOf("[Server] Server stopped.");
    ASSERT_GE(asked, 0) << output.toStdString();
    EXPECT_GT(stopped, asked) << output.toStdString();
    EXPECT_FALSE(output.contains("cleanup failed")) << output.toStdString();
    EXPECT_FALSE(output.contains("Exit cleanup did not complete")) << output.toStdString();
    // The host is gone with its server: the controller's next call finds nobody.
    EXPECT_THROW(awaitTask(session->read()), std::exception);
}

// The host on a system bus of the test's own, where a small logind tells it of sleep and waking.
class HostSleepEndToEnd : public HostSessionEndToEnd {
protected:
    void SetUp() override {
        if (!systemBus.start())
            GTEST_SKIP() << "no dbus-daemon for a private bus";
        logindBus = systemBus.connect(QStringLiteral("logind"));
        ASSERT_TRUE(logindBus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(logindBus.registerService(QStringLiteral("org.freedesktop.login1")));
        HostSessionEndToEnd::SetUp();
    }

    QProcessEnvironment hostEnvironment() override {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        return environment;
    }

    PrivateBus systemBus;
    FakeLogind logind;
    QDBusConnection logindBus{QString()};
};

TEST_F(HostSleepEndToEnd, SleepEndsTheSessionForTheControllerAndWakingRestartsDiscovery) {
    // The program holds a delay on sleep once its start-up is done.
    ASSERT_TRUE(waitUntil([&] { return logind.lockOpen(); }, startLimitMs)) << host->output().toStdString();
    auto session = controller->newSession();
    ASSERT_NO_FATAL_FAILURE(startPreview(*session));

    FakeLogind::prepareForSleep(logindBus, true);
    // The controller is told: the session failed, the camera went away; then sleep may come.
    ASSERT_TRUE(waitUntil([&] { return phaseOf(*session) == u"failed"; }, mediaLimitMs))
        << compact(session->state()).toStdString();
    const std::map<qint64, QJsonObject> documents = byRevision(controller->server().pushesOf(session->id()));
    ASSERT_FALSE(documents.empty());
    EXPECT_EQ(documents.rbegin()->second.value(u"stableErrorCode").toString(),
              QStringLiteral("camera-unavailable"))
        << compact(documents.rbegin()->second).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !logind.lockOpen(); }, mediaLimitMs)) << host->output().toStdString();
    // The server keeps listening through sleep.
    EXPECT_FALSE(busy());

    const qsizetype before = host->output().size();
    FakeLogind::prepareForSleep(logindBus, false);
    EXPECT_TRUE(waitUntil([&] { return host->output().indexOf("[NetworkInfo] Network state:", before) >= 0; },
                          mediaLimitMs))
        << host->output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return logind.lockOpen(); }, mediaLimitMs));
    // The delay was taken at start and again after waking (the session's wake lock asks besides).
    EXPECT_EQ(logind.calls.filter(QStringLiteral("|delay")).size(), 2)
        << logind.calls.join(u'\n').toStdString();
}

} // namespace
