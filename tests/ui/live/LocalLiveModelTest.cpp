/*
 * Checks the page for this device's own webcam against fake services and real settings. A test
 * puts a session into the fakes' shared state, opens the page and drives it by the calls a screen
 * would make. The outcome is read from the maps for the controls and the preview, from the strip's
 * tiles and from the list of calls the fakes received. Gates and failures are set before the
 * command they act on, and later changes of the shared state are announced with publish().
 */
#include "ui/live/LocalLiveModel.h"

#include "i18n/AppLocale.h"
#include "i18n/TextDirection.h"
#include "ui/live/LiveScreenFixture.h"
#include "ui/records/RecordTexts.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class LocalLiveModelTest : public LiveScreenFixture {
protected:
    LocalWebcamSession readySession() const { return readyLocalSession(); }
    // The session has to be in the state before open() runs. ASSERT_TRUE needs a function
    // returning void and, when the wait times out, leaves only this helper, so the calling test
    // still goes on to its own checks.
    void openOn(const LocalWebcamSession& session) {
        services.state.local = session;
        page.open(QStringLiteral("Desk"));
        ASSERT_TRUE(waitUntil([&] { return !page.starting(); }));
    }
    // Hides the base class's version with three arguments, so a test that needs a photo has to
    // name LiveScreenFixture::record in full.
    static RecordEntry record(const QString& id, RecordStatus status) {
        return LiveScreenFixture::record(id, RecordKind::video, status);
    }

    // The services and settings belong to the base class, so they exist before the page and
    // outlive it. The spy follows the page because it connects to the page's signal when it is
    // built.
    LocalLiveModel page{services, settings};
    QSignalSpy closedSpy{&page, &LocalLiveModel::pageClosed};
};

// In these cases the record button stays enabled during a recording and goes off only while it is
// stopping; photo, switch and quality are off in both states.
TEST_F(LocalLiveModelTest, CaptureControlsFollowTheRecordingAndTheCamera) {
    struct Case {
        const char* name;
        // Works on a session made afresh for its row, so one case's edit can't leak into the next.
        std::function<void(LocalWebcamSession&)> edit;
        bool record, photo, switchOn, quality, qualityActive, spinner;
    };
    // The quality button needs a choice of video qualities: standard alone disables it, while an
    // empty list of photo qualities disables only the photo button.
    const QList<Case> cases{
        {"idle", [](auto&) {}, true, true, true, true, false, false},
        {"recording",
         [](auto& s) {
             s.recordingState = WebcamRecordingState::recording;
             s.recordingArtifactId = QStringLiteral("r1");
         },
         true, false, false, false, false, false},
        {"stopping",
         [](auto& s) {
             s.recordingState = WebcamRecordingState::stopping;
             s.recordingArtifactId = QStringLiteral("r1");
         },
         false, false, false, false, false, true},
        {"standard video only", [](auto& s) { s.capabilities->videoQualities = {CaptureQuality::standard}; },
         true, true, true, false, false, false},
        {"no photo qualities", [](auto& s) { s.capabilities->photoQualities = {}; }, true, false, true, true,
         false, false},
        {"one camera", [](auto& s) { s.cameras.removeLast(); }, true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        LocalWebcamSession session = readySession();
        c.edit(session);
        openOn(session);
        const QVariantMap controls = page.controls();
        EXPECT_EQ(controls.value(QStringLiteral("panel")).toString(), QStringLiteral("capture")) << c.name;
        EXPECT_EQ(controls.value(QStringLiteral("recordStartEnabled")).toBool(), c.record) << c.name;
        EXPECT_EQ(controls.value(QStringLiteral("photoEnabled")).toBool(), c.photo) << c.name;
        // Derived from the edited session instead of a column: the button is there only with more
        // than one camera. That is why the switchOn of the one-camera row is not compared below.
        EXPECT_EQ(controls.value(QStringLiteral("switchShown")).toBool(), session.cameras.size() > 1)
            << c.name;
        if (session.cameras.size() > 1) {
            EXPECT_EQ(controls.value(QStringLiteral("switchEnabled")).toBool(), c.switchOn) << c.name;
        }
        EXPECT_EQ(controls.value(QStringLiteral("qualityEnabled")).toBool(), c.quality) << c.name;
        EXPECT_EQ(controls.value(QStringLiteral("qualityActive")).toBool(), c.qualityActive) << c.name;
        EXPECT_TRUE(controls.value(QStringLiteral("mirrorActive")).toBool()) << c.name;
        // One page serves all rows, so it is disposed of before the next row opens it again.
        page.dispose();
    }
}

// High quality is applied to each kind of capture by what the webcam offers: the photo is taken in
// high, while the video falls back to standard, the only entry in its list.
TEST_F(LocalLiveModelTest, HighQualityPhotosWithStandardVideosAndOneCommandAtATime) {
    settings.setHighQuality(true);
    LocalWebcamSession session = readySession();
    session.capabilities->photoQualities = {CaptureQuality::high};
    session.capabilities->videoQualities = {CaptureQuality::standard};
    openOn(session);
    // Holds the first photo under way, so the second photo and the recording meet a busy page.
    // Both are dropped, not queued: the expected list has one photo, and its recording comes from
    // the call made once the page is free again.
    services.commandGate.emplace();
    page.takePhoto();
    page.takePhoto();
    page.startRecording();
    services.commandGate->complete();
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    page.startRecording();
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));
    EXPECT_EQ(services.calls.filter(QStringLiteral("local")),
              (QStringList{QStringLiteral("localPhoto high"), QStringLiteral("localRecord standard")}));
}

// No session is in the state here, so open() has to start one, and the failure set before it makes
// that start fail.
TEST_F(LocalLiveModelTest, AFailedStartOffersTryAgainAndClosingWithoutASessionNeedsNoConfirmation) {
    services.commandFailure = std::make_exception_ptr(ApiError(422, QStringLiteral("camera-unavailable")));
    page.open(QStringLiteral("Desk"));
    ASSERT_TRUE(waitUntil([&] { return !page.starting(); }));
    EXPECT_EQ(page.preview().value(QStringLiteral("text")).toString(),
              QStringLiteral("The webcam is unavailable"));
    EXPECT_TRUE(page.preview().value(QStringLiteral("isError")).toBool());
    EXPECT_EQ(page.controls().value(QStringLiteral("panel")).toString(), QStringLiteral("tryAgain"));
    // An open question would keep this task waiting, as nothing here answers one.
    EXPECT_TRUE(awaitTask(page.requestClose()));
    EXPECT_EQ(page.confirmTitle(), QString());
    EXPECT_EQ(closedSpy.size(), 1);
}

// The live picture is tile 0, so the pending ids take tiles 1 to 4: f1 finalizing, n1 without any
// record, v1 complete and r1 being recorded. An id without a record counts as finalizing too, so
// tiles 1 and 2 give the same message.
TEST_F(LocalLiveModelTest, StripSelectionsOfUnfinishedItemsAndTheRecordingOne) {
    LocalWebcamSession session = readySession();
    session.pendingArtifactIds = {QStringLiteral("f1"), QStringLiteral("n1"), QStringLiteral("v1"),
                                  QStringLiteral("r1")};
    session.recordingState = WebcamRecordingState::recording;
    session.recordingArtifactId = QStringLiteral("r1");
    services.records.insert(QStringLiteral("f1"), record(QStringLiteral("f1"), RecordStatus::finalizing));
    services.records.insert(QStringLiteral("v1"), record(QStringLiteral("v1"), RecordStatus::complete));
    openOn(session);
    QSignalSpy info(&page, &LocalLiveModel::infoShown);
    page.selectStripItem(1);
    page.selectStripItem(2);
    ASSERT_EQ(info.size(), 2);
    for (const QList<QVariant>& shown : info)
        EXPECT_TRUE(shown[0].toString().contains(QStringLiteral("Finalizing")))
            << shown[0].toString().toStdString();
    EXPECT_EQ(page.strip()->tiles()[2].statusText, QStringLiteral("Finalizing…"));
    EXPECT_TRUE(page.strip()->tiles()[4].isRecording);

    // Confirming a stop after the recording already ended does nothing.
    page.selectStripItem(4);
    EXPECT_EQ(page.confirmTitle(), QStringLiteral("Stop recording?"));
    // The recording ends while the question is still open. Events are processed after the answer
    // so that a stop sent late would still show up in the calls.
    services.state.local->recordingState = WebcamRecordingState::idle;
    services.state.local->recordingArtifactId.reset();
    services.publish();
    page.answerConfirm(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(services.calls.contains(QStringLiteral("localStop")));

    // Starting a recording while a record is shown returns to the live picture first.
    page.selectStripItem(3);
    ASSERT_TRUE(waitUntil([&] { return page.recordSelected(); }));
    page.startRecording();
    // Checked without a wait: the return to live happens within startRecording() itself.
    EXPECT_FALSE(page.recordSelected());
    EXPECT_EQ(page.preview().value(QStringLiteral("kind")).toString(), QStringLiteral("live"));
}

// The strip draws a finished record with the records tab's pieces (its thumbnail source, the length
// of a video, the file's kind) and nothing of them for one still in progress; while a record is
// viewed, the three lines under the buttons describe it instead of the camera, until back to live.
TEST_F(LocalLiveModelTest, AViewedRecordIsDescribedUnderTheButtonsAndItsTileUsesTheRecordsTabsPieces) {
    LocalWebcamSession session = readySession();
    session.pendingArtifactIds = {QStringLiteral("v1"), QStringLiteral("p1")};
    RecordEntry video = record(QStringLiteral("v1"), RecordStatus::complete);
    // The space has to come out as %20 in the thumbnail source.
    video.posterFileName = QStringLiteral("v1 poster.jpg");
    // 65'400 ms are 65.4 seconds, which the tile shows as 1:05.
    video.durationMs = 65'400;
    video.width = 1280;
    video.height = 720;
    video.webcamName = QStringLiteral("Front");
    services.records.insert(video.id, video);
    // Still capturing, so the fixture gives it no media file.
    services.records.insert(
        QStringLiteral("p1"),
        LiveScreenFixture::record(QStringLiteral("p1"), RecordKind::photo, RecordStatus::capturing));
    openOn(session);

    const QList<StripTile> tiles = page.strip()->tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[1].thumbnail, QStringLiteral("image://recordthumbs/v1/v1%20poster.jpg"));
    EXPECT_EQ(tiles[1].durationText, QStringLiteral("1:05"));
    EXPECT_EQ(tiles[1].extension, QStringLiteral("MP4"));
    EXPECT_EQ(tiles[2].thumbnail, QString());
    EXPECT_EQ(tiles[2].durationText, QString());

    // Reads the controls anew on each call, so the lines can be compared before, during and after
    // the viewing.
    const auto lines = [&] {
        const QVariantMap controls = page.controls();
        return QStringList{controls.value(QStringLiteral("cameraName")).toString(),
                           controls.value(QStringLiteral("infoLine")).toString(),
                           controls.value(QStringLiteral("caption")).toString()};
    };
    const QStringList live = lines();
    EXPECT_EQ(live[0], QStringLiteral("Front"));

    page.selectStripItem(1);
    ASSERT_TRUE(waitUntil([&] { return page.recordSelected(); }));
    const QStringList viewed = lines();
    EXPECT_EQ(viewed[0], QStringLiteral("v1.mp4"));
    EXPECT_EQ(viewed[1], recordSubtitle(video, std::nullopt, languageTag(displayedAppLocale())));
    // Pins the size from the record's width and height as literal text, which the comparison with
    // recordSubtitle() alone would not do.
    EXPECT_TRUE(viewed[1].startsWith(leftToRightIsolated(u"1280×720") + QStringLiteral(" • ")))
        << viewed[1].toStdString();
    EXPECT_EQ(viewed[2], recordKindLabel(video) + QStringLiteral(" • Front"));

    page.selectStripItem(0);
    ASSERT_TRUE(waitUntil([&] { return !page.recordSelected(); }));
    EXPECT_EQ(lines(), live);
}

// requestClose() runs up to its question and hands back a task that is still waiting. The title
// can therefore be read at once, and the answer has to come before the task is awaited, or the
// wait could not end.
TEST_F(LocalLiveModelTest, ClosingAsksStopsTheSessionAndTheMirrorIsStored) {
    openOn(readySession());
    // One toggle has to reach both the stored setting and the running session.
    page.toggleMirror();
    EXPECT_FALSE(settings.state().previewMirror);
    EXPECT_FALSE(services.state.local->mirror);
    QCoro::Task<bool> closing = page.requestClose();
    EXPECT_EQ(page.confirmTitle(), QStringLiteral("End webcam session?"));
    page.answerConfirm(true);
    EXPECT_TRUE(awaitTask(std::move(closing)));
    EXPECT_TRUE(services.calls.contains(QStringLiteral("stopLocal")));
    EXPECT_EQ(closedSpy.size(), 1);
    EXPECT_EQ(page.preview().value(QStringLiteral("text")).toString(), QStringLiteral("Session ended"));
}

} // namespace
