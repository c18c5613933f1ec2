/*
 * Drives a local camera session through its whole life and checks what it leaves behind: session
 * state, records, stored files, log lines and the keep-awake reason. The commands go to
 * LocalSessionEngine, which works on the slot kept by the WebcamSessionNotifier; camera calls pass
 * through a gate that can hold, fail and count them, and captures end up in a real records store.
 * Tests of races hold a camera call, wait until it has reached the gate, start the competing
 * command and only then let the call go. Each test gets fresh objects and a fresh folder, while
 * the synthetic camera count is set globally and is put back after each test.
 */
#include "session/local/LocalSessionEngine.h"

#include "GatedCaptureEngine.h"
#include "HostRunner.h"
#include "NetTestSupport.h"
#include "TestSessionEngine.h"
#include "captures/local/LocalCaptureCopies.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/storage/StorageMargins.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "core/wire/ApiError.h"
#include "session/capture/GStreamerCaptureEngine.h"
#include "session/media/MediaDevices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Call = GatedCaptureEngine::Call;

// Generous bounds that only stop a hung test on a loaded machine.
constexpr int captureLimitMs = 60000;

// "status code" of the ApiError the task ends with, the text of another error, or "ok".
template <typename T> QString outcome(QCoro::Task<T> task) {
    // The value of the task is dropped, so a test that needs the id of a capture awaits the task
    // itself. An ApiError with status 409 and code webcam-busy becomes "409 webcam-busy", the form
    // the expectations compare with.
    try {
        awaitTask(std::move(task));
    } catch (const ApiError& error) {
        return QString::number(error.status()) + u' ' + error.code();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("ok");
}

// The local session over the real capture engine (two synthetic cameras, 1280 × 720 and
// 1920 × 1080, behind a channel the test can hold) and a real records store in a temporary folder.
class LocalSessionEngineTest : public ::testing::Test {
protected:
    // Made once for the suite. GoogleTest runs this before it constructs the first fixture, whose
    // member initialisers already read the certificate and key.
    static void SetUpTestSuite() { identity = new TestIdentity(TestIdentity::make(QStringLiteral("local"))); }
    static void TearDownTestSuite() { delete identity; }

    LocalSessionEngineTest() {
        // Runs after all members are built, so the engines exist before there is a camera. That is
        // enough, because cameras are looked up when a session starts.
        MediaDevices::setSyntheticCameraCount(2);
        QDir().mkpath(captureTemp());
    }

    void SetUp() override { awaitTask(records.ready()); }

    void TearDown() override {
        // A test that stopped at a failed assertion may have left a gate closed, and ending the
        // session could then wait for that call without end. So the gates open first.
        for (const Call call : {Call::photo, Call::startRecording, Call::stopRecording, Call::release})
            camera.releaseCalls(call);
        // Also runs when the test has ended the session itself or its start failed, so stopping
        // without a session has to succeed.
        awaitTask(local->stopLocalSession());
        // Taken down in the reverse order of use: `local` was built on the engine, and both hand
        // captures on to the records.
        local.reset();
        engine.reset();
        records.dispose();
        MediaDevices::setSyntheticCameraCount(0);
    }

    QString captureTemp() const { return dir.filePath(QStringLiteral("capture-temp")); }
    // Null while there is no session. The tests ask anew after each step instead of keeping the
    // pointer, since the state behind it changes.
    const LocalWebcamSession* session() const { return engine->local(); }
    std::optional<RecordEntry> record(const QString& id) const { return records.recordWithId(id); }
    QStringList logLines() const {
        QStringList lines;
        for (const LogEntry& entry : networkLog.state())
            lines.append(entry.log);
        return lines;
    }
    // The record is complete, its media file is in the records folder with the recorded digest, and
    // capture-temp holds nothing more.
    void expectStored(const QString& id, RecordKind kind) {
        // Waits, because a record may complete only after the command that made it has returned. A
        // failed ASSERT leaves just this helper, and the calling test goes on. On a timeout the
        // message names the status the record was stuck in.
        ASSERT_TRUE(waitUntil([&] { return record(id) && record(id)->status == RecordStatus::complete; },
                              captureLimitMs))
            << (record(id) ? enumName(record(id)->status).toStdString() : "no record");
        const RecordEntry entry = *record(id);
        EXPECT_EQ(entry.kind, kind);
        EXPECT_EQ(entry.captureAlias, QStringLiteral("Studio"));
        // The copies below are given an own fingerprint, yet a capture made locally must not carry
        // one: its absence marks the record as not coming from a peer.
        EXPECT_EQ(entry.captureFingerprint, std::nullopt);
        ASSERT_TRUE(entry.mediaFileName);
        EXPECT_EQ(fileSha256(records.folder().resolveRecordFile(*entry.mediaFileName)), entry.sha256);
        // Looks at the whole folder, not at this capture's file, so call it when no other capture
        // is under way.
        EXPECT_EQ(QDir(captureTemp()).entryList(QDir::Files), QStringList());
    }

    // The order of the members below matters: they are initialised from top to bottom, and many
    // initialisers use earlier ones. The folder comes first because captureTemp() and the records
    // path derive from it, and it is removed last.
    static TestIdentity* identity;
    QTemporaryDir dir;
    HostRunner host;
    RecordsNotifier records{dir.filePath(QStringLiteral("Records")), captureTemp()};
    StorageMargins margins{dir.filePath(QStringLiteral("Records")), host.channel};
    TransferProgressNotifier progress;
    ArtifactTransferNotifier transfers{
        {.progress = progress, .setKeepAwakeReason = [](const QString&, bool) {}}};
    LocalCaptureCopies copies{{.records = records,
                               .margins = margins,
                               .transfers = transfers,
                               .captureTempDirectory = captureTemp(),
                               .deviceAlias = [] { return QStringLiteral("Studio"); },
                               .ownFingerprint = [] { return QString(40, QLatin1Char('c')); }}};
    FavoriteDevicesNotifier favorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    GStreamerCaptureEngine captureEngine;
    // The session engine is given this wrapper and not the real engine, so each of its camera
    // calls can be counted, held or made to fail.
    GatedCaptureEngine camera{captureEngine};
    NetworkLogNotifier networkLog;
    PeerCertificatePins pins;
    PeerHttpClients clients{pins, identity->certificate, identity->key};
    TestHostSessionContext context{identity->fingerprint, captureTemp()};
    std::unique_ptr<WebcamSessionNotifier> engine = std::make_unique<WebcamSessionNotifier>(
        WebcamSessionNotifier::Dependencies{.context = context,
                                            .device = thisPlatformDeviceInfo(),
                                            .captureEngine = camera,
                                            .favorites = favorites,
                                            .sessionClient = clients.sessionClient,
                                            .pins = pins,
                                            .transfers = transfers,
                                            .networkLog = networkLog});
    // Read through a callback, so a test may change the settings after `local` has been made, as
    // long as it does so before the step that reads them.
    SettingsState settings;
    // Half an hour in milliseconds. It is handed over when `local` is made, so a test that changes
    // it has to call makeLocal() again.
    qint64 maxRecordingMs = 1'800'000;
    // Has to stay below everything makeLocal() reads: the engine, the copies, the settings and the
    // limit.
    std::unique_ptr<LocalSessionEngine> local = makeLocal();

    std::unique_ptr<LocalSessionEngine> makeLocal() {
        return std::make_unique<LocalSessionEngine>(
            LocalSessionEngine::Dependencies{.engine = *engine,
                                             .records = copies,
                                             .settings = [this] { return settings; },
                                             .maxRecordingMs = maxRecordingMs});
    }
};

TestIdentity* LocalSessionEngineTest::identity = nullptr;

// The plain course of a session: start, photo, video, end. Each capture is checked in the store
// before the next step, so a failure points at the step that caused it.
TEST_F(LocalSessionEngineTest, PreviewPhotoAndVideoBecomeCompleteRecordsAndTheEndReleasesTheCamera) {
    // Set before the start, because the session takes over its mirror setting there.
    settings.previewMirror = false;
    const LocalWebcamSession started = awaitTask(local->startLocalSession(41291));
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->sessionId, started.sessionId);
    EXPECT_FALSE(session()->starting);
    EXPECT_FALSE(session()->mirror);
    EXPECT_EQ(session()->cameras.size(), 2);
    EXPECT_EQ(session()->selectedCameraName, session()->cameras.front().label);
    ASSERT_TRUE(session()->runtime->capture);
    // The first camera is selected by default, hence the 1280 of the smaller one.
    EXPECT_EQ(session()->runtime->capture->previewWidth, 1280);
    EXPECT_TRUE(context.keepAwake.contains(QStringLiteral("webcam-live")));

    const QString photo = awaitTask(local->takeLocalPhoto(CaptureQuality::standard));
    expectStored(photo, RecordKind::photo);
    EXPECT_EQ(record(photo)->webcamName, session()->selectedCameraName);

    const QString video = awaitTask(local->startLocalRecording(CaptureQuality::standard));
    EXPECT_EQ(session()->recordingState, WebcamRecordingState::recording);
    EXPECT_EQ(record(video)->status, RecordStatus::recording);
    // The clock moves the elapsed time while the recording runs.
    ASSERT_TRUE(waitUntil([&] { return session()->recordingElapsedMs >= 1000; }, captureLimitMs));
    awaitTask(local->stopLocalRecording());
    expectStored(video, RecordKind::video);
    EXPECT_GT(record(video)->durationMs.value_or(0), 0);
    EXPECT_TRUE(record(video)->posterFileName);
    EXPECT_EQ(session()->recordingState, WebcamRecordingState::idle);
    EXPECT_EQ(session()->recordingArtifactId, std::nullopt);
    // Both ids are still listed in the order of capture although their records are complete:
    // completing a record does not take it off this list.
    EXPECT_EQ(session()->pendingArtifactIds, (QStringList{photo, video}));

    awaitTask(local->stopLocalSession());
    EXPECT_FALSE(engine->state().local);
    EXPECT_FALSE(context.keepAwake.contains(QStringLiteral("webcam-live")));
    // The end releases the camera exactly once; a second release would show in the gate's count.
    EXPECT_EQ(camera.calls(Call::release), 1);
    EXPECT_EQ(logLines().filter(QStringLiteral("Local preview stopped")).size(), 1)
        << logLines().join(u'\n').toStdString();
}

TEST_F(LocalSessionEngineTest, CommandsWithoutAReadySessionAreRefused) {
    // The table holds functions, not results, so the same five commands can run twice: first
    // without a session, then while one is starting.
    const std::pair<const char*, std::function<QString()>> commands[] = {
        {"photo", [&] { return outcome(local->takeLocalPhoto(CaptureQuality::standard)); }},
        {"start recording", [&] { return outcome(local->startLocalRecording(CaptureQuality::standard)); }},
        {"stop recording", [&] { return outcome(local->stopLocalRecording()); }},
        {"high quality", [&] { return outcome(local->setLocalHighQuality(true)); }},
        {"switch", [&] { return outcome(local->switchLocalCamera(QStringLiteral("x"))); }},
    };
    for (const auto& [name, run] : commands)
        EXPECT_EQ(run(), QStringLiteral("404 session-not-found")) << name;

    // While the camera opens, the session is there but not ready.
    camera.holdCalls(Call::attach);
    // A QCoro task runs as soon as it is created, up to its first real wait. Here that is the held
    // attach, so the test goes on while the start is pending; the task is kept to be awaited
    // later.
    QCoro::Task<LocalWebcamSession> starting = local->startLocalSession(-1);
    ASSERT_TRUE(waitUntil([&] { return camera.waiting(Call::attach) == 1; }, captureLimitMs));
    ASSERT_TRUE(session() && session()->starting);
    for (const auto& [name, run] : commands)
        EXPECT_EQ(run(), QStringLiteral("409 session-not-ready")) << name;
    // A session that is still starting already occupies the slot, so a second start is refused.
    EXPECT_EQ(outcome(local->startLocalSession(-1)), QStringLiteral("409 webcam-busy"));
    camera.releaseCalls(Call::attach);
    awaitTask(std::move(starting));
    // Ten refused commands, five in each state, and none of them may have left a record.
    EXPECT_TRUE(records.state().isEmpty());
}

// Refusals have to come before a record is made. The final count proves it: of all the captures
// tried here, only the one valid video is in the store.
TEST_F(LocalSessionEngineTest, CapturesTheCameraCannotMakeAreRefusedWithoutARecord) {
    awaitTask(local->startLocalSession(-1));
    // The first synthetic camera (1280 × 720) offers standard videos only.
    ASSERT_FALSE(session()->capabilities->videoQualities.contains(CaptureQuality::high));
    EXPECT_EQ(outcome(local->startLocalRecording(CaptureQuality::high)),
              QStringLiteral("409 session-not-ready"));
    // With a session but no recording the answer is 409; without a session the same command gives
    // 404, as the test above shows.
    EXPECT_EQ(outcome(local->stopLocalRecording()), QStringLiteral("409 recording-not-active"));

    const QString video = awaitTask(local->startLocalRecording(CaptureQuality::standard));
    EXPECT_EQ(outcome(local->takeLocalPhoto(CaptureQuality::standard)),
              QStringLiteral("409 session-not-ready"));
    // While a recording runs, whatever would reconfigure the camera is refused as busy, whereas a
    // photo is refused as not ready.
    EXPECT_EQ(outcome(local->setLocalHighQuality(true)), QStringLiteral("409 webcam-busy"));
    EXPECT_EQ(outcome(local->switchLocalCamera(session()->cameras.back().id)),
              QStringLiteral("409 webcam-busy"));
    // The one record is the running video. The refused high quality recording and the refused
    // photo have left nothing.
    EXPECT_EQ(records.state().size(), 1);
    awaitTask(local->stopLocalRecording());
    expectStored(video, RecordKind::video);
}

// The fixture has set up two cameras, so they are taken away before the start. A failed start must
// undo all it had begun: the slot and the keep-awake reason are gone, and one log line remains.
TEST_F(LocalSessionEngineTest, AStartWithoutACameraLeavesNoSlotAndAFailedTrace) {
    MediaDevices::setSyntheticCameraCount(0);
    EXPECT_EQ(outcome(local->startLocalSession(-1)), QStringLiteral("422 camera-unavailable"));
    EXPECT_FALSE(engine->state().local);
    EXPECT_FALSE(context.keepAwake.contains(QStringLiteral("webcam-live")));
    EXPECT_EQ(logLines().filter(QStringLiteral("Local preview failed — webcam unavailable")).size(), 1)
        << logLines().join(u'\n').toStdString();
}

TEST_F(LocalSessionEngineTest, AFailingEngineFailsTheRecordAndLeavesTheSessionIdle) {
    awaitTask(local->startLocalSession(-1));
    struct Case {
        // Names the camera call that fails, the command that leads to it and the error code the
        // record must then carry.
        Call call;
        std::function<QString()> capture;
        QString recordCode;
    };
    const Case cases[] = {
        {Call::photo, [&] { return outcome(local->takeLocalPhoto(CaptureQuality::standard)); },
         QStringLiteral("capture-write-failed")},
        {Call::startRecording, [&] { return outcome(local->startLocalRecording(CaptureQuality::standard)); },
         QStringLiteral("encoder-failed")},
    };
    for (const Case& test : cases) {
        // The gate keeps failing this call until succeed() is called, which has to happen before
        // the next round and before the photo at the end.
        camera.fail(test.call);
        EXPECT_NE(test.capture(), QStringLiteral("ok")) << GatedCaptureEngine::name(test.call).toStdString();
        camera.succeed(test.call);
        ASSERT_FALSE(records.state().isEmpty());
        // The newest record stands first. In the second round there are two, and the front one
        // must carry encoder-failed, not the capture-write-failed of the first round.
        const RecordEntry failed = records.state().front();
        EXPECT_EQ(failed.status, RecordStatus::failed) << GatedCaptureEngine::name(test.call).toStdString();
        EXPECT_EQ(failed.errorCode, test.recordCode) << GatedCaptureEngine::name(test.call).toStdString();
        EXPECT_EQ(session()->recordingState, WebcamRecordingState::idle);
    }
    // The session goes on: a photo still works.
    expectStored(awaitTask(local->takeLocalPhoto(CaptureQuality::standard)), RecordKind::photo);
}

// The stop of the recording is caught halfway, the session is ended, and then the stop may finish.
// The video must be stored although its session no longer exists.
TEST_F(LocalSessionEngineTest, ARecordingFinishedAfterTheSessionEndedIsStillStored) {
    awaitTask(local->startLocalSession(-1));
    const QString video = awaitTask(local->startLocalRecording(CaptureQuality::standard));
    ASSERT_TRUE(waitUntil([&] { return session()->recordingElapsedMs >= 500; }, captureLimitMs));
    camera.holdCalls(Call::stopRecording);
    QCoro::Task<void> stopping = local->stopLocalRecording();
    ASSERT_TRUE(waitUntil([&] { return camera.waiting(Call::stopRecording) == 1; }, captureLimitMs));
    QCoro::Task<void> ending = local->stopLocalSession();
    // Checked before anything is awaited: the slot is emptied as soon as the end is asked for, not
    // when the camera has finished.
    EXPECT_FALSE(engine->state().local);
    camera.releaseCalls(Call::stopRecording);
    awaitTask(std::move(stopping));
    awaitTask(std::move(ending));
    expectStored(video, RecordKind::video);
}

TEST_F(LocalSessionEngineTest, APhotoTakenWhileTheSessionEndedIsStillStored) {
    awaitTask(local->startLocalSession(-1));
    camera.holdCalls(Call::photo);
    // The release is held as well, so the camera cannot go away before the photo is taken. The
    // gates then open in that order: first the photo, then, once its id is there, the release.
    camera.holdCalls(Call::release);
    QCoro::Task<QString> photo = local->takeLocalPhoto(CaptureQuality::standard);
    ASSERT_TRUE(waitUntil([&] { return camera.waiting(Call::photo) == 1; }, captureLimitMs));
    QCoro::Task<void> ending = local->stopLocalSession();
    EXPECT_FALSE(engine->state().local);
    camera.releaseCalls(Call::photo);
    const QString id = awaitTask(std::move(photo));
    camera.releaseCalls(Call::release);
    awaitTask(std::move(ending));
    expectStored(id, RecordKind::photo);
}

// Counterpart to the two tests above: a recording that only comes about once its session is gone
// has nobody to stop it, so the command reports the missing session and its record ends as failed.
TEST_F(LocalSessionEngineTest, ARecordingStartedAsTheSessionEndedFailsItsRecord) {
    awaitTask(local->startLocalSession(-1));
    camera.holdCalls(Call::startRecording);
    QCoro::Task<QString> starting = local->startLocalRecording(CaptureQuality::standard);
    ASSERT_TRUE(waitUntil([&] { return camera.waiting(Call::startRecording) == 1; }, captureLimitMs));
    QCoro::Task<void> ending = local->stopLocalSession();
    camera.releaseCalls(Call::startRecording);
    EXPECT_EQ(outcome(std::move(starting)), QStringLiteral("404 session-not-found"));
    awaitTask(std::move(ending));
    ASSERT_EQ(records.state().size(), 1);
    EXPECT_EQ(records.state().front().status, RecordStatus::failed);
}

TEST_F(LocalSessionEngineTest, ARecordingStopsItselfAtItsLengthLimit) {
    maxRecordingMs = 1500;
    // The limit was passed on when the fixture built `local`, so the shorter one only takes effect
    // in a new object.
    local = makeLocal();
    awaitTask(local->startLocalSession(-1));
    const QString video = awaitTask(local->startLocalRecording(CaptureQuality::standard));
    // No stop is sent: the record can only complete because the recording ended by itself after
    // 1.5 seconds.
    expectStored(video, RecordKind::video);
    // The record may be complete before the session has returned to idle, so this is waited for
    // separately.
    ASSERT_TRUE(
        waitUntil([&] { return session()->recordingState == WebcamRecordingState::idle; }, captureLimitMs));
    EXPECT_EQ(session()->recordingElapsedMs, 0);
}

// Goes through four outcomes in turn: nothing to switch, a successful switch, a failed switch with
// the old camera restored, and a failed switch without any camera. Each part relies on the state
// the one before it left.
TEST_F(LocalSessionEngineTest, SwitchingCamerasChangesTheSelectionOrRestoresThePreviousOne) {
    awaitTask(local->startLocalSession(-1));
    const QString first = *session()->selectedCameraId;
    const QString second = session()->cameras.back().id;

    // The selected camera and unknown ids change nothing and do not interrupt the preview.
    awaitTask(local->switchLocalCamera(first));
    awaitTask(local->switchLocalCamera(QStringLiteral("unknown")));
    EXPECT_FALSE(session()->runtime->trace->interrupted());
    // The one attach is that of the start; the two calls above did not reach the camera.
    EXPECT_EQ(camera.calls(Call::attach), 1);

    awaitTask(local->switchLocalCamera(second));
    EXPECT_EQ(session()->selectedCameraId, second);
    EXPECT_EQ(session()->capabilities->width, 1920);
    EXPECT_FALSE(session()->runtime->trace->interrupted());

    awaitTask(local->switchLocalCamera(first));
    EXPECT_EQ(session()->selectedCameraId, first);

    // A camera that went away meanwhile: the previous one comes back.
    MediaDevices::setSyntheticCameraCount(1);
    // Only the first camera is left, so opening the second fails. The command reports the error
    // even though the preview has recovered.
    EXPECT_NE(outcome(local->switchLocalCamera(second)), QStringLiteral("ok"));
    EXPECT_EQ(session()->selectedCameraId, first);
    ASSERT_TRUE(session()->runtime->capture);
    EXPECT_EQ(session()->runtime->capture->capabilities.width, 1280);
    EXPECT_FALSE(session()->runtime->trace->interrupted());

    // When the previous one cannot come back either, commands wait for a restart.
    MediaDevices::setSyntheticCameraCount(2);
    // Both cameras are present again, but every attach fails now: that of the new camera and that
    // of the way back.
    camera.fail(Call::attach);
    EXPECT_NE(outcome(local->switchLocalCamera(second)), QStringLiteral("ok"));
    // Cleared first, so that the refusal below comes from the state of the session and not from
    // the gate.
    camera.succeed(Call::attach);
    EXPECT_EQ(outcome(local->takeLocalPhoto(CaptureQuality::standard)),
              QStringLiteral("409 session-not-ready"));
}

TEST_F(LocalSessionEngineTest, TheQualitySettingSizesThePreview) {
    settings.highQuality = true;
    awaitTask(local->startLocalSession(-1));
    // Only the second camera is large enough to show the difference: the first one delivers 1280
    // in either setting.
    awaitTask(local->switchLocalCamera(session()->cameras.back().id));
    // The setting in force when a camera opens sizes its preview; a change resizes the open one.
    EXPECT_EQ(session()->runtime->capture->previewWidth, 1920);
    awaitTask(local->setLocalHighQuality(false));
    EXPECT_EQ(session()->runtime->capture->previewWidth, 1280);
    awaitTask(local->setLocalHighQuality(true));
    EXPECT_EQ(session()->runtime->capture->previewHeight, 1080);
}

// Losing the camera does not end the session. It stays in its slot with an error code and an
// interrupted trace, and TearDown can still stop it.
TEST_F(LocalSessionEngineTest, AnUnpluggedCameraMarksTheSession) {
    awaitTask(local->startLocalSession(-1));
    MediaDevices::setSyntheticCameraCount(0);
    // The loss is noticed in the background and no command reports it, so the test has to wait for
    // the mark.
    ASSERT_TRUE(waitUntil([&] { return session()->stableErrorCode.has_value(); }, captureLimitMs));
    EXPECT_EQ(session()->stableErrorCode, QStringLiteral("camera-disconnected"));
    EXPECT_TRUE(session()->runtime->trace->interrupted());
}

TEST_F(LocalSessionEngineTest, ViewedItemsAreThoseOfTheSession) {
    awaitTask(local->startLocalSession(-1));
    const QString photo = awaitTask(local->takeLocalPhoto(CaptureQuality::standard));
    // setLocalViewedArtifact() is a plain call that throws, while outcome() expects a task, so a
    // small coroutine wraps it. The lambda with its captures lives until the end of the full
    // expression, by which time outcome() has awaited the task.
    EXPECT_EQ(outcome([&]() -> QCoro::Task<void> {
                  local->setLocalViewedArtifact(QString(32, QLatin1Char('e')));
                  co_return;
              }()),
              QStringLiteral("404 artifact-not-found"));
    local->setLocalViewedArtifact(photo);
    EXPECT_EQ(session()->viewedArtifactId, photo);
    // No id clears the selection and is not checked against the items of the session.
    local->setLocalViewedArtifact(std::nullopt);
    EXPECT_EQ(session()->viewedArtifactId, std::nullopt);
    local->setLocalPreviewMirror(false);
    EXPECT_FALSE(session()->mirror);
}

} // namespace
