// Two real programs on 127.0.0.1, each with its own data folders and synthetic cameras: A pairs with B
// and views B's webcam through its automation channel's session buttons, as the live screens will.
#include "e2e/controller/PairedPrograms.h"
#include "e2e/controller/ProcessFootprint.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Generous limits that only bound hangs: sanitizer builds of two programs on a busy machine.
constexpr int startLimitMs = 60000;
constexpr int mediaLimitMs = 60000;

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class ControllerSessionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const QString failure = awaitTask(programs.start(QStringLiteral(LUMIVIEW_PATH), addedEnvironment(),
                                                         std::chrono::milliseconds(startLimitMs)));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    void TearDown() override {
        // A host a test left paused must be able to hear the request to end.
        if (host)
            host->signal(SIGCONT);
        for (ProgramInstance* instance : {viewer.get(), host.get()}) {
            if (instance && instance->running()) {
                EXPECT_EQ(instance->stop(), 0) << instance->output().toStdString();
            }
            if (instance && HasFailure())
                std::cerr << instance->output().toStdString();
        }
    }

    // What both programs get on top of the environment of their homes.
    virtual QProcessEnvironment addedEnvironment() const { return {}; }

    static QJsonObject ask(ProgramInstance& instance, const QJsonObject& command) {
        return instance.call(command, 60s);
    }
    QJsonObject state() { return ask(*viewer, {{"command", "sessionState"}}); }
    QJsonObject session() { return state().value(u"session").toObject(); }

    // A's record of the artifact as its index holds it; empty until it is written.
    QJsonObject recordOf(const QString& artifactId) const {
        QFile file(recordsFolder() + QStringLiteral("/.metadata/") + artifactId + QStringLiteral(".json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The file A is writing a media upload into (posters left out), if any.
    QString uploadingMedia() const {
        const QString posters = recordsFolder() + QStringLiteral("/posters/");
        QDirIterator files(recordsFolder(), {QStringLiteral("*.uploading*")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.startsWith(posters))
                return path;
        }
        return QString();
    }
    QString recordsFolder() const { return viewer->supportFolder() + QStringLiteral("/Records"); }

    // The record is complete, its file has the digest it names and GStreamer reads it as media.
    void expectCompleteRecord(const QString& artifactId) {
        ASSERT_TRUE(waitUntil([&] { return recordOf(artifactId).value(u"status").toString() == u"complete"; },
                              mediaLimitMs))
            << compact(recordOf(artifactId)).toStdString();
        const QJsonObject record = recordOf(artifactId);
        const QString media = recordsFolder() + u'/' + record.value(u"mediaFileName").toString();
        EXPECT_EQ(fileSha256(media), record.value(u"sha256").toString()) << media.toStdString();
        QProcess discoverer;
        discoverer.start(QStringLiteral("gst-discoverer-1.0"), {media});
        ASSERT_TRUE(discoverer.waitForFinished(60000));
        EXPECT_EQ(discoverer.exitCode(), 0) << discoverer.readAll().toStdString();
    }

    // A views B until the first frame is shown; with `whileBusy`, B may still be ending an earlier
    // session for a while, or have taken its 8 session starts a minute from this address.
    void startViewing(bool whileBusy = false) {
        // The preflight has two seconds, which a sanitizer build of B listing its cameras on a busy
        // machine may miss: the user would press again.
        QJsonObject started;
        for (int attempt = 0; attempt < (whileBusy ? 60 : 10); ++attempt) {
            started = ask(*viewer, {{"command", "startSession"}, {"fingerprint", hostFingerprint}});
            const QString error = started.value(u"error").toString();
            if (error != u"connection-timeout" &&
                !(whileBusy && (error == u"webcam-busy" || error == u"rate-limited")))
                break;
            waitUntil([] { return false; }, whileBusy ? 2000 : 1000);
        }
        ASSERT_TRUE(started.value(u"ok").toBool()) << compact(started).toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                const QJsonObject current = session();
                return current.value(u"phase").toString() == u"previewing" &&
                       current.value(u"firstFrame").toBool();
            },
            mediaLimitMs))
            << compact(state()).toStdString();
    }

    PairedPrograms programs;
    std::unique_ptr<ProgramInstance>& viewer = programs.viewer;
    std::unique_ptr<ProgramInstance>& host = programs.host;
    const QString& hostFingerprint = programs.hostFingerprint;
};

TEST_F(ControllerSessionEndToEnd, ViewsAPairedHostCapturesSwitchesCameraAndEnds) {
    startViewing();
    ASSERT_FALSE(HasFatalFailure());
    const QJsonObject viewing = session();
    EXPECT_GT(viewing.value(u"framesDecoded").toInteger(), 0);
    EXPECT_EQ(viewing.value(u"selectedCameraName").toString(), QStringLiteral("Synthetic camera 1"));

    const QJsonObject photo = ask(*viewer, {{"command", "sessionPhoto"}});
    ASSERT_TRUE(photo.value(u"ok").toBool()) << compact(photo).toStdString();
    const QString photoId = photo.value(u"artifactId").toString();
    const QJsonObject video = ask(*viewer, {{"command", "sessionStartVideo"}});
    ASSERT_TRUE(video.value(u"ok").toBool()) << compact(video).toStdString();
    const QString videoId = video.value(u"artifactId").toString();
    waitUntil([] { return false; }, 5000);
    const QJsonObject stopped = ask(*viewer, {{"command", "sessionStopVideo"}});
    ASSERT_TRUE(stopped.value(u"ok").toBool()) << compact(stopped).toStdString();
    expectCompleteRecord(photoId);
    expectCompleteRecord(videoId);

    const QJsonObject switched = ask(*viewer, {{"command", "sessionSwitchCamera"}});
    ASSERT_TRUE(switched.value(u"ok").toBool()) << compact(switched).toStdString();
    EXPECT_EQ(switched.value(u"selectedCameraName").toString(), QStringLiteral("Synthetic camera 2"));

    const QJsonObject ended = ask(*viewer, {{"command", "sessionEnd"}});
    EXPECT_TRUE(ended.value(u"ended").toBool()) << compact(ended).toStdString();
    const QJsonObject after = state();
    EXPECT_TRUE(after.value(u"session").isNull());
    EXPECT_EQ(after.value(u"lastEnded").toObject().value(u"reason").toString(),
              QStringLiteral("session-ended"));
    // B let the session and its camera go: it is no longer busy, and a new session opens the camera
    // again and shows its frames.
    startViewing();
}

// The two programs with the sanitizer's quarantine of freed memory kept small: its default quarter
// of a gigabyte fills and turns over at the pace of the video frames, and would hide what the
// programs themselves keep.
class ControllerSessionFootprint : public ControllerSessionEndToEnd {
protected:
    QProcessEnvironment addedEnvironment() const override {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("quarantine_size_mb=16"));
        return environment;
    }
};

// Sessions viewed to their first frame and ended one after another: neither program keeps anything
// of an ended one. The first sessions settle what lives as long as the program (cameras listed,
// codecs loaded, pools grown); after the tenth each holds at most 2 threads, 10 descriptors and
// 20 MiB more than after the third.
TEST_F(ControllerSessionFootprint, EndedSessionsLeaveNothingBehindInEitherProgram) {
    const ProcessFootprint slack{2, 10, 20 * 1024 * 1024};
    ProcessFootprint viewerBase;
    ProcessFootprint hostBase;
    for (int session = 1; session <= 10; ++session) {
        startViewing(true);
        ASSERT_FALSE(HasFatalFailure()) << "session " << session;
        const QJsonObject ended = ask(*viewer, {{"command", "sessionEnd"}});
        ASSERT_TRUE(ended.value(u"ended").toBool())
            << "session " << session << ": " << compact(ended).toStdString();
        if (session == 3) {
            viewerBase = ProcessFootprint::of(viewer->processId());
            hostBase = ProcessFootprint::of(host->processId());
        }
    }
    // The host lets its camera and connection go after it answered the end.
    ProcessFootprint viewerNow;
    ProcessFootprint hostNow;
    EXPECT_TRUE(waitUntil(
        [&] {
            viewerNow = ProcessFootprint::of(viewer->processId());
            hostNow = ProcessFootprint::of(host->processId());
            return viewerNow.within(viewerBase, slack) && hostNow.within(hostBase, slack);
        },
        mediaLimitMs))
        << "A after 3 sessions: " << viewerBase.text().toStdString()
        << "; after 10: " << viewerNow.text().toStdString()
        << "\nB after 3 sessions: " << hostBase.text().toStdString()
        << "; after 10: " << hostNow.text().toStdString();
}

// B's process paused is a host whose server, camera and media all stop answering at once, with
// nothing closed.
TEST_F(ControllerSessionEndToEnd, ReconnectsToAHostBackWithinTheLimitAndEndsAfterIt) {
    startViewing();
    ASSERT_FALSE(HasFatalFailure());
    const QString sessionId = session().value(u"sessionId").toString();

    host->signal(SIGSTOP);
    EXPECT_TRUE(waitUntil([&] { return session().value(u"phase").toString() == u"reconnecting"; }, 9000))
        << compact(state()).toStdString();
    waitUntil([] { return false; }, 10000);
    host->signal(SIGCONT);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject current = session();
            return current.value(u"phase").toString() == u"previewing" &&
                   current.value(u"previewing").toBool();
        },
        mediaLimitMs))
        << compact(state()).toStdString();
    EXPECT_EQ(session().value(u"sessionId").toString(), sessionId);
    // Frames flow again.
    const qint64 decoded = session().value(u"framesDecoded").toInteger();
    EXPECT_TRUE(
        waitUntil([&] { return session().value(u"framesDecoded").toInteger() > decoded + 10; }, mediaLimitMs))
        << compact(state()).toStdString();

    // Paused past the limit: A gives up on its own (the live screen tells its user the connection was
    // lost) while B still cannot hear of it.
    QElapsedTimer paused;
    paused.start();
    host->signal(SIGSTOP);
    ASSERT_TRUE(waitUntil([&] { return state().value(u"session").isNull(); }, 90000))
        << compact(state()).toStdString();
    EXPECT_EQ(state().value(u"lastEnded").toObject(),
              (QJsonObject{{"reason", "reconnect-timeout"}, {"sessionId", sessionId}}));
    waitUntil([] { return false; }, int(std::max<qint64>(0, 40000 - paused.elapsed())));
    host->signal(SIGCONT);
    // B, back, gives up the session A left and serves a new one.
    startViewing(true);
}

// B killed while it sends a video: nothing on B says goodbye, and A must not keep the record
// transferring for as long as the lease lives (30 minutes). The kill lands once A holds a part of the
// video's body, so that what ends the upload is its connection's end. The retry that would follow
// once B is back is not tried: B keeps its send jobs only in memory, and a restarted B has none.
TEST_F(ControllerSessionEndToEnd, AHostKilledMidTransferLeavesTheRecordFailedRetryably) {
    startViewing();
    ASSERT_FALSE(HasFatalFailure());
    const QJsonObject video = ask(*viewer, {{"command", "sessionStartVideo"}});
    ASSERT_TRUE(video.value(u"ok").toBool()) << compact(video).toStdString();
    const QString videoId = video.value(u"artifactId").toString();
    // Long enough that its upload takes a while.
    waitUntil([] { return false; }, 20000);
    const QJsonObject stopped = ask(*viewer, {{"command", "sessionStopVideo"}});
    ASSERT_TRUE(stopped.value(u"ok").toBool()) << compact(stopped).toStdString();
    QString partial;
    ASSERT_TRUE(waitUntil(
        [&] {
            partial = uploadingMedia();
            return (!partial.isEmpty() && QFileInfo(partial).size() > 0) ||
                   recordOf(videoId).value(u"status").toString() == u"complete";
        },
        mediaLimitMs))
        << compact(recordOf(videoId)).toStdString();
    host->signal(SIGKILL);
    ASSERT_TRUE(host->waitEnded());
    if (recordOf(videoId).value(u"status").toString() == u"complete")
        GTEST_SKIP() << "the transfer ended before the kill";
    ASSERT_TRUE(waitUntil([&] { return recordOf(videoId).value(u"status").toString() == u"failed"; }, 120000))
        << compact(recordOf(videoId)).toStdString();
    // A body cut short: the artifact may come again.
    EXPECT_EQ(recordOf(videoId).value(u"errorCode").toString(), QStringLiteral("artifact-size-mismatch"));
    EXPECT_FALSE(QFile::exists(partial));
}

} // namespace
