#include "support/TestSupport.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One installation: a home with its own data and settings folders, its server on `port`, multicast
// and mDNS off.
class Installation {
public:
    explicit Installation(quint16 port)
        : port(port) {
        writeQuietPreferences(home.filePath(QStringLiteral("data")),
                              {{QStringLiteral("vistaro.port"), port}});
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = programEnvironment(home.path());
        // "First frame drawn" on the console once the window has drawn.
        environment.insert(QStringLiteral("VISTARO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        return environment;
    }

    QTemporaryDir home;
    const quint16 port;
};

// The real program, started on an installation, its output collected as it comes.
class Program {
public:
    Program(const Installation& installation, const QStringList& arguments) {
        process.setProcessEnvironment(installation.environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        // The build tree's root; this test lies two folders down in it.
        const QString buildRoot = qEnvironmentVariable(
            "VISTARO_BINARY_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
        process.start(buildRoot + QStringLiteral("/host/lumiview"), arguments);
        started = process.waitForStarted();
    }

    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Waits until the output holds `text` or the program ended.
    bool waitFor(const QByteArray& text, int limitMs = 60000) {
        waitUntil(
            [&] {
                read();
                return output.contains(text) || process.state() == QProcess::NotRunning;
            },
            limitMs);
        read();
        return output.contains(text);
    }

    // Waits until the program ended; returns whether it did.
    bool waitForEnd(int limitMs) {
        waitUntil(
            [&] {
                read();
                return process.state() == QProcess::NotRunning;
            },
            limitMs);
        read();
        return process.state() == QProcess::NotRunning;
    }

    bool running() const { return process.state() == QProcess::Running; }

    // Ends the program as the system asks it to; returns its exit code (-1 when it did not end).
    int terminate() {
        // A program that has already ended has no pid: kill(0) would end the test runner's whole group.
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000))
            return -1;
        read();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void read() { output += process.readAll(); }

    QProcess process;
    QByteArray output;
    bool started = false;
};

// A second start on the installation, ended or not within the limit. The probe gives the running
// instance 100 ms to take the connection; on a machine crowded with test programs that can pass, and
// the start then goes on as an instance of its own: such a start (it says why, with full logging) is
// ended and made again, up to five times.
std::unique_ptr<Program> secondStart(const Installation& installation, QStringList arguments) {
    arguments.append(QStringLiteral("-v"));
    std::unique_ptr<Program> second;
    for (int attempt = 0; attempt < 5; ++attempt) {
        second = std::make_unique<Program>(installation, arguments);
        const bool goesOn = second->waitFor("No other instance answered", 15000);
        if (goesOn && second->output.contains("connect time-out")) {
            qWarning("The probe timed out; starting again");
            continue;
        }
        break;
    }
    return second;
}

QByteArray serverStarted(quint16 port) {
    return "Server started. (Port: " + QByteArray::number(port);
}

} // namespace

TEST(SingleInstanceProgram, ASecondStartRaisesTheRunningWindowAndEnds) {
    Installation installation(freePort());
    ASSERT_TRUE(installation.home.isValid());
    Program first(installation, {});
    ASSERT_TRUE(first.started);
    // The server starts only after the first frame has been drawn.
    ASSERT_TRUE(first.waitFor(serverStarted(installation.port))) << first.output.toStdString();
    const qsizetype frame = first.output.indexOf("First frame drawn");
    EXPECT_GE(frame, 0) << first.output.toStdString();
    EXPECT_LT(frame, first.output.indexOf("Starting server...")) << first.output.toStdString();
    EXPECT_FALSE(first.output.contains("Window brought to the front")) << first.output.toStdString();

    std::unique_ptr<Program> started = secondStart(installation, {});
    Program& second = *started;
    ASSERT_TRUE(second.started);
    ASSERT_FALSE(second.running()) << second.output.toStdString();
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit) << second.output.toStdString();
    EXPECT_EQ(second.process.exitCode(), 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("Another instance is running")) << second.output.toStdString();
    EXPECT_FALSE(second.output.contains("Starting server")) << second.output.toStdString();

    EXPECT_TRUE(first.waitFor("Window brought to the front", 15000)) << first.output.toStdString();
    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.terminate(), 0) << first.output.toStdString();
}

TEST(SingleInstanceProgram, AStartIntoTheTrayServesAndIsShownByASecondStart) {
    Installation installation(freePort());
    Program first(installation, {QStringLiteral("/startup")});
    ASSERT_TRUE(first.started);
    // Hidden, it draws no frame; the start-up tasks run all the same.
    ASSERT_TRUE(first.waitFor(serverStarted(installation.port))) << first.output.toStdString();
    EXPECT_FALSE(first.output.contains("First frame drawn")) << first.output.toStdString();

    std::unique_ptr<Program> started = secondStart(installation, {QStringLiteral("-startup")});
    Program& second = *started;
    ASSERT_FALSE(second.running()) << second.output.toStdString();
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(first.waitFor("Window brought to the front", 15000)) << first.output.toStdString();
    EXPECT_EQ(first.terminate(), 0) << first.output.toStdString();
}

TEST(SingleInstanceProgram, APortHeldByAnotherProgramShowsTheErrorAndTheProgramRunsOn) {
    const quint16 port = freePort();
    // Something else listens there and never speaks TLS: the probe gives up and the server cannot bind.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, port));
    Installation installation(port);
    Program program(installation, {});
    ASSERT_TRUE(program.started);
    ASSERT_TRUE(program.waitFor("Starting the server failed")) << program.output.toStdString();
    EXPECT_FALSE(program.output.contains("Another instance is running")) << program.output.toStdString();
    EXPECT_FALSE(program.output.contains("to show")) << program.output.toStdString();
    EXPECT_FALSE(program.waitFor("[CRITICAL]", 1000)) << program.output.toStdString();
    EXPECT_TRUE(program.running()) << program.output.toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output.toStdString();
}

TEST(SingleInstanceProgram, AnInstanceWithAnotherIdentityOnThePortIsNoSecondStartAndNothingCrashes) {
    const quint16 port = freePort();
    // Another user's or profile's installation serves on the port: its certificate is not ours.
    Installation other(port);
    Program running(other, {});
    ASSERT_TRUE(running.started);
    ASSERT_TRUE(running.waitFor(serverStarted(port))) << running.output.toStdString();

    Installation installation(port);
    Program program(installation, {QStringLiteral("-v")});
    ASSERT_TRUE(program.started);
    ASSERT_TRUE(program.waitFor("No other instance answered")) << program.output.toStdString();
    // The probe's request ends after that line; whatever it left behind has time to go off while
    // the start goes on and its server finds the port taken.
    ASSERT_TRUE(program.waitFor("Starting the server failed")) << program.output.toStdString();
    EXPECT_FALSE(program.output.contains("Another instance is running")) << program.output.toStdString();
    EXPECT_TRUE(program.running()) << program.output.toStdString();
    EXPECT_EQ(program.terminate(), 0) << program.output.toStdString();

    EXPECT_FALSE(running.output.contains("Window brought to the front")) << running.output.toStdString();
    EXPECT_TRUE(running.running()) << running.output.toStdString();
    EXPECT_EQ(running.terminate(), 0) << running.output.toStdString();
}
