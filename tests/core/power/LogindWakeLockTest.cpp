/*
 * Tests LogindWakeLock over a real D-Bus connection to a daemon started for each test, so the
 * system's own logind is not touched. The fixture starts the daemon on a socket in a temporary
 * folder, and a test that needs logind calls serveLogind before it makes the lock. The lock and
 * the fake use separate named connections, so their calls travel over the bus. Where no daemon
 * program is installed, the tests are skipped.
 */
#include "core/power/LogindWakeLock.h"

#include "support/FakeLogind.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A private bus of this test's own, with or without the fake logind on it.
class LogindWakeLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (busDaemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon for a private bus";
        ASSERT_TRUE(folder_.isValid());
        address_ = QStringLiteral("unix:path=") + folder_.filePath(QStringLiteral("bus"));
        // The daemon prints its address once it listens (its socket file stands a moment earlier).
        daemon_.start(busDaemon,
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--address=") + address_, QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon_.waitForStarted());
        // The wait also ends when the daemon exits early, for example on a bad address, so the
        // state is checked afterwards.
        ASSERT_TRUE(
            waitUntil([this] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; }));
        ASSERT_EQ(daemon_.state(), QProcess::Running);
    }

    // Runs after a skipped or failed SetUp as well. Qt keeps connections by name for the whole
    // process, so without the disconnects the next test would get the old connection back instead
    // of one to its new bus.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        daemon_.kill();
        daemon_.waitForFinished();
    }

    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

    void serveLogind() {
        QDBusConnection bus = connect(QStringLiteral("logind"));
        ASSERT_TRUE(bus.isConnected());
        // The object is registered before the service name, so a client that finds the name also
        // finds the object behind it.
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind_,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    QTemporaryDir folder_;
    QString address_;
    QProcess daemon_;
    FakeLogind logind_;
};

TEST_F(LogindWakeLockTest, TheLockIsAnInhibitorHeldUntilReleased) {
    serveLogind();
    LogindWakeLock lock(connect(QStringLiteral("client")), QStringLiteral("Vistaro"));
    awaitTask(lock.toggle(true));
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(logind_.lockOpen());
    // Switching on while the lock is held asks for no second inhibitor, so the fake still has one
    // call.
    awaitTask(lock.toggle(true));
    ASSERT_EQ(logind_.calls.size(), 1);
    // The parts are the arguments of the inhibit call: what is blocked, who asks, why, and the
    // mode.
    EXPECT_EQ(
        logind_.calls[0],
        QStringLiteral(
            "sleep:idle|Vistaro|A webcam session or a transfer of captured files is in progress|block"));

    awaitTask(lock.toggle(false));
    EXPECT_FALSE(lock.held());
    // The fake may notice the release later than toggle ends, so this is polled.
    EXPECT_TRUE(waitUntil([this] { return !logind_.lockOpen(); }, 20000));
    // Releasing a lock that is not held does nothing and does not fail. The next switch on takes a
    // new inhibitor, the second call.
    awaitTask(lock.toggle(false));

    awaitTask(lock.toggle(true));
    EXPECT_EQ(logind_.calls.size(), 2);
    EXPECT_TRUE(lock.held());
}

TEST_F(LogindWakeLockTest, ARefusedInhibitFailsTheSwitch) {
    serveLogind();
    logind_.denying = true;
    LogindWakeLock lock(connect(QStringLiteral("client")));
    EXPECT_THROW(awaitTask(lock.toggle(true)), std::runtime_error);
    EXPECT_FALSE(lock.held());
    logind_.denying = false;
    // A refusal leaves the object usable: the next switch asks again and gets the lock.
    awaitTask(lock.toggle(true));
    EXPECT_TRUE(lock.held());
}

TEST_F(LogindWakeLockTest, WithoutLogindOrBusTheSwitchesGoOnAfterOneWarning) {
    LoggerLines warnings("KeepAwake", QtWarningMsg);
    // The bus is running, but nobody owns the logind name on it because serveLogind was not
    // called.
    LogindWakeLock noLogind(connect(QStringLiteral("client")));
    awaitTask(noLogind.toggle(true));
    awaitTask(noLogind.toggle(false));
    awaitTask(noLogind.toggle(true));
    EXPECT_FALSE(noLogind.held());
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].startsWith(QStringLiteral("No logind to hold the wake lock")));

    // Here the connection itself fails, as nothing listens on that socket path. This second object
    // gives its own single warning, which brings the total to two.
    LogindWakeLock noBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=") +
                                                           folder_.filePath(QStringLiteral("missing")),
                                                       QStringLiteral("nowhere")));
    awaitTask(noBus.toggle(true));
    awaitTask(noBus.toggle(true));
    EXPECT_FALSE(noBus.held());
    EXPECT_EQ(warnings.lines().size(), 2);
    // TearDown does not know this connection name, so the test removes it itself.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace
