#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Starts the real program offscreen with its own data folders; returns once its event loop runs.
void startProgram(QProcess& program, const QTemporaryDir& home) {
    writeQuietPreferences(home.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(programEnvironment(home.path()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The build tree's root; this test lies two folders down in it.
    const QString buildRoot = qEnvironmentVariable(
        "VISTARO_BINARY_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
    program.start(buildRoot + QStringLiteral("/host/lumiview"), {QStringLiteral("/startup")});
    ASSERT_TRUE(program.waitForStarted())
        << program.program().toStdString() << ": " << program.errorString().toStdString();
}

} // namespace

TEST(LumiviewProgram, StartsAndEndsCleanlyOnTermination) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess program;
    startProgram(program, home);
    QByteArray output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += program.readAll();
            return output.contains("Host] Running") || program.state() == QProcess::NotRunning;
        },
        30000))
        << output.toStdString();
    ASSERT_EQ(program.state(), QProcess::Running) << output.toStdString();

    // It keeps running on its own: nothing ends the event loop but the window's destruction.
    EXPECT_FALSE(program.waitForFinished(500));

    // A program that has already ended has no pid: kill(0) would end the test runner's whole group.
    if (const qint64 pid = program.processId(); pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << output.toStdString();
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("Window destroyed")) << output.toStdString();
}
