#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Starts the real program offscreen with its own data folders, on a port of its own (the default one
// may be taken by any program on this machine); returns once its event loop runs.
void startProgram(QProcess& program, const QTemporaryDir& home) {
    writeQuietPreferences(home.filePath(QStringLiteral("data")),
                          {{QStringLiteral("vistaro.port"), freePort()}});
    program.setProcessEnvironment(programEnvironment(home.path()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The build tree's root; this test lies two folders down in it.
    const QString buildRoot = qEnvironmentVariable(
        "VISTARO_BINARY_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
    program.start(buildRoot + QStringLiteral("/host/lumiview"), {QStringLiteral("/startup")});
    ASSERT_TRUE(program.waitForStarted())
        << program.program().toStdString() << ": " << program.errorString().toStdString();
}

// Waits until the program has printed `line` (or ended); true when it printed it and still runs.
bool seen(QProcess& program, QByteArray& output, const char* line) {
    return waitUntil(
               [&] {
                   output += program.readAll();
                   return output.contains(line) || program.state() == QProcess::NotRunning;
               },
               60000) &&
           program.state() == QProcess::Running;
}

// Asks the program to end as the system does: it ends by itself with 0 after destroying its window.
void expectCleanEndOnTermination(QProcess& program, QByteArray& output, const char* context) {
    // A program that has already ended has no pid: kill(0) would end the test runner's whole group.
    if (const qint64 pid = program.processId(); pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000)) << context << ": " << output.toStdString();
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << context;
    EXPECT_EQ(program.exitCode(), 0) << context << ": " << output.toStdString();
    EXPECT_TRUE(output.contains("Window destroyed")) << context << ": " << output.toStdString();
}

} // namespace

TEST(LumiviewProgram, StartsAndEndsCleanlyOnTermination) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess program;
    startProgram(program, home);
    QByteArray output;
    ASSERT_TRUE(seen(program, output, "Host] Running")) << output.toStdString();

    // It keeps running on its own: nothing ends the event loop but the window's destruction.
    EXPECT_FALSE(program.waitForFinished(500));
    expectCleanEndOnTermination(program, output, "running");
}

// Asked to end at each point of its start-up, marked by the line it logs there, the program stops its
// start-up, runs its shutdown and ends with 0 and nothing left behind: a start-up task still waiting
// when the event loop ends would leave what it holds to the leak checker, which fails the exit code.
TEST(LumiviewProgram, EndsCleanlyWhenAskedToEndAtAnyPointOfItsStartUp) {
    const char* points[] = {
        "[Translations] Active language", // the preferences and the identity are being loaded
        "[Host] Running",                 // the event loop runs, the start-up waits on its steps
        "[NetworkInfo] Network state",    // the start-up tasks run; the server starts next
        "[Server] Starting server...",    // the server's readiness probe is under way
        "[Server] Server started.",       // the scan at start-up is next
    };
    for (const char* point : points) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess program;
        startProgram(program, home);
        QByteArray output;
        ASSERT_TRUE(seen(program, output, point)) << point << ": " << output.toStdString();
        expectCleanEndOnTermination(program, output, point);
    }
}
