#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Starts the real program offscreen with its own data folders; returns once its event loop runs.
void startProgram(QProcess& program, const QTemporaryDir& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // The X11 and D-Bus client libraries keep caches to the end; the shared suppressions cover them.
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") +
                           sourcePath(QStringLiteral("tests/support/lsan.supp")));
    writeQuietPreferences(home.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(environment);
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

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << output.toStdString();
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("Window destroyed")) << output.toStdString();
}
