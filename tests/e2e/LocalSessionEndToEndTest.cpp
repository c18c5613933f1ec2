// The real program with two synthetic cameras, its local webcam session driven through the automation
// channel as the local live page drives it: preview, photo, a 3 s video, the end; every capture a
// complete record whose file has the recorded digest and is a medium GStreamer reads.
#include "e2e/controller/ProgramInstance.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Generous limits that only bound hangs: a sanitizer build of the program on a busy machine.
constexpr int startLimitMs = 60000;
// Passed to every call of the automation channel made in this file. It bounds one command, while
// startLimitMs bounds the start of the program and the run of the media tool.
constexpr std::chrono::milliseconds commandLimit{60000};

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What gst-discoverer-1.0 says of the file, and whether it read it.
std::pair<bool, QString> discover(const QString& path) {
    // Both output streams are merged before the start, so a failure message printed by the tool
    // also reaches the returned text and the test log.
    QProcess discoverer;
    discoverer.setProcessChannelMode(QProcess::MergedChannels);
    discoverer.start(QStringLiteral("gst-discoverer-1.0"), {path});
    const bool finished = discoverer.waitForFinished(startLimitMs);
    const QString output = QString::fromUtf8(discoverer.readAll());
    // finished comes first because the exit status and code mean nothing for a process that never
    // started or ran past the limit. Exit code 0 is not enough on its own: the closing text must
    // be there too.
    return {finished && discoverer.exitStatus() == QProcess::NormalExit && discoverer.exitCode() == 0 &&
                output.contains(QStringLiteral("Done discovering")),
            output};
}

// GoogleTest builds a new fixture object for each test, so every test has its own empty home
// folder and its own program process, and no records carry over.
class LocalSessionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ProgramInstance>(
            ProgramInstance::Options{QStringLiteral(LUMIVIEW_PATH), home.path(), QProcessEnvironment()});
        // A fatal failure here skips the test body, but TearDown still runs and stops the program.
        ASSERT_TRUE(host->waitReady(std::chrono::milliseconds(startLimitMs))) << host->output().toStdString();
    }

    void TearDown() override {
        if (!host)
            return;
        // Stopping comes before the HasFailure check, so a bad exit code also gets the program's
        // output printed.
        EXPECT_EQ(host->stop(), 0) << host->output().toStdString();
        if (HasFailure())
            std::cerr << host->output().toStdString();
    }

    // The command's answer; a failed command fails the test.
    QJsonObject run(const QString& command, QJsonObject arguments = {}) {
        arguments.insert(QStringLiteral("command"), command);
        const QJsonObject answer = host->call(arguments, commandLimit);
        // A missing "ok" reads as undefined and fails as well. The check is not fatal, as the
        // function must return a value, so the caller goes on with whatever answer came.
        EXPECT_EQ(answer.value(u"ok"), QJsonValue(true))
            << command.toStdString() << ": " << compact(answer).toStdString();
        return answer;
    }

    // An unknown id gives an empty object, whose "status" is undefined, so the caller's check for
    // "complete" fails instead of passing by accident.
    QJsonObject recordWithId(const QString& id) {
        for (const QJsonValue& record : run(QStringLiteral("listRecords")).value(u"records").toArray())
            if (record.toObject().value(u"id").toString() == id)
                return record.toObject();
        return {};
    }

    // Declared before host and therefore destroyed after it: the folder outlives the program
    // instance that uses it.
    QTemporaryDir home;
    std::unique_ptr<ProgramInstance> host;
};

TEST_F(LocalSessionEndToEnd, PhotoAndVideoOfThePreviewBecomeCompleteRecordsAndTheEndReleasesTheCamera) {
    const QJsonObject session = run(QStringLiteral("startLocalSession")).value(u"session").toObject();
    EXPECT_EQ(session.value(u"starting"), QJsonValue(false)) << compact(session).toStdString();
    // Both cameras are offered, but only one is attached while the session runs.
    EXPECT_EQ(session.value(u"cameras").toArray().size(), 2);
    EXPECT_EQ(run(QStringLiteral("localSession")).value(u"attachedCameras").toInt(), 1);

    const QString photo = run(QStringLiteral("takeLocalPhoto")).value(u"artifactId").toString();
    const QString video = run(QStringLiteral("startLocalRecording")).value(u"artifactId").toString();
    // The condition never holds, so this simply lets the recording run for 3000 ms.
    waitUntil([] { return false; }, 3000);
    const QJsonObject recording = run(QStringLiteral("localSession")).value(u"session").toObject();
    EXPECT_EQ(recording.value(u"recordingState"), QStringLiteral("recording"));
    EXPECT_GT(recording.value(u"recordingElapsedMs").toInteger(), 0);
    // The recording has to end before the records are read, since both are expected to be complete
    // with a final digest and size.
    run(QStringLiteral("stopLocalRecording"));

    for (const QString& id : {photo, video}) {
        SCOPED_TRACE(id.toStdString());
        const QJsonObject record = recordWithId(id);
        // Fatal, because the path, digest and size below are only worth comparing for a complete
        // record.
        ASSERT_EQ(record.value(u"status"), QStringLiteral("complete")) << compact(record).toStdString();
        const QString path = record.value(u"mediaPath").toString();
        EXPECT_EQ(fileSha256(path), record.value(u"sha256").toString());
        EXPECT_EQ(QFile(path).size(), record.value(u"fileSize").toInteger());
        EXPECT_EQ(record.value(u"captureAlias"), QStringLiteral("Webcam Host"));
        const auto [read, output] = discover(path);
        EXPECT_TRUE(read) << output.toStdString();
    }
    EXPECT_EQ(recordWithId(photo).value(u"kind"), QStringLiteral("photo"));
    EXPECT_EQ(recordWithId(video).value(u"kind"), QStringLiteral("video"));
    EXPECT_GT(recordWithId(video).value(u"durationMs").toInteger(), 0);

    const QJsonObject ended = run(QStringLiteral("endLocalSession"));
    // A default QJsonValue is null, which differs from undefined, so the answer must carry
    // "session" as an explicit null rather than leave it out.
    EXPECT_EQ(ended.value(u"session"), QJsonValue()) << compact(ended).toStdString();
    EXPECT_EQ(ended.value(u"attachedCameras").toInt(), 0);
}

TEST_F(LocalSessionEndToEnd, CommandsWithoutASessionAreRefusedWithTheirCode) {
    const std::pair<const char*, const char*> refused[] = {
        {"takeLocalPhoto", "session-not-found"},
        {"stopLocalRecording", "session-not-found"},
        {"switchLocalCamera", "missing text argument cameraId"},
    };
    for (const auto& [command, error] : refused) {
        // Uses the host directly, since run() would fail the test on the very refusal expected
        // here. The last command gets no cameraId and no session exists either: the missing
        // argument is what it reports.
        const QJsonObject answer =
            host->call(QJsonObject{{QStringLiteral("command"), QString::fromLatin1(command)}}, commandLimit);
        EXPECT_EQ(answer.value(u"ok"), QJsonValue(false)) << command;
        EXPECT_EQ(answer.value(u"error"), QString::fromLatin1(error)) << command;
    }
}

// Quitting with the camera open and recording: the program still ends cleanly (the check is the exit
// code in TearDown).
TEST_F(LocalSessionEndToEnd, QuittingDuringARecordingEndsCleanly) {
    // The body leaves the recording running on purpose, so the stop in TearDown meets an open
    // camera.
    run(QStringLiteral("startLocalSession"));
    run(QStringLiteral("startLocalRecording"));
    EXPECT_EQ(run(QStringLiteral("localSession")).value(u"attachedCameras").toInt(), 1);
}

} // namespace
