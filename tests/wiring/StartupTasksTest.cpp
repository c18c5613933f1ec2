/*
 * Runs the start-up tasks against a real container of providers, with settings, folders and a
 * window, and checks what they leave behind. A test builds the container, awaits the tasks, then
 * asks whether a provider was ever created, which tells how far the tasks got, and what state it
 * holds, which tells how a step ended. Errors meant for the user are gathered on the side. A
 * server provider that was created is stopped before the container is dropped.
 */
#include "wiring/StartupTasks.h"

#include "captures/records/RecordsProviders.h"
#include "core/DeviceInfo.h"
#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"
#include "core/RunnerChannelProvider.h"
#include "core/theme/DynamicPaletteNotifier.h"
#include "net/NetTestSupport.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "startup/ErrorSnack.h"
#include "startup/StartupRun.h"
#include "support/TestSupport.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/ScanTriggerProvider.h"
#include "wiring/ServerProvider.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QQuickStyle>
#include <QQuickView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A running instance's state over real preferences and folders, and its root view in a window.
class StartupTasksTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // with no container made.
    void SetUp() override {
        if (!enterPrivateNetwork())
            GTEST_SKIP() << "needs root for a private network namespace";
        // No mDNS daemon can be reached.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vistaro-test-bus");
        runner.setMethodCallHandler([](const QString&, const QCborValue&, MethodChannel::Reply reply) {
            reply.success(QCborArray{QCborMap{{QStringLiteral("address"), QStringLiteral("10.9.9.9")},
                                              {QStringLiteral("interfaceName"), QStringLiteral("eth1")},
                                              {QStringLiteral("interfaceIndex"), 3},
                                              {QStringLiteral("prefixLength"), 24},
                                              {QStringLiteral("isUp"), true},
                                              {QStringLiteral("isPreferred"), true}}});
        });
        // The style has to be chosen before any QML that imports QtQuick.Controls is loaded, so
        // this comes ahead of setSource.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QFile root(dir.filePath(QStringLiteral("Root.qml")));
        ASSERT_TRUE(root.open(QIODevice::WriteOnly));
        root.write("import QtQuick\nimport QtQuick.Controls\nPane { width: 480; height: 320 }\n");
        root.close();
        view.setSource(QUrl::fromLocalFile(root.fileName()));
        view.show();
    }

    // `identityRenewed`: the start-up made a new identity in place of one it could not use.
    void makeContainer(const QString& recordsDirectory, bool identityRenewed = false) {
        // The settings are written before the store is moved into the persistence service; after
        // the move this local must not be used.
        PreferencesStore preferences = PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")));
        preferences.setInt(PreferenceKeys::port, port);
        preferences.setBool(PreferenceKeys::multicastScan, false);
        preferences.setBool(PreferenceKeys::mdnsScan, false);
        auto persistence = std::make_shared<PersistenceService>(std::move(preferences), recordsDirectory,
                                                                dir.filePath(QStringLiteral("capture-temp")),
                                                                LocaleControl{});
        if (identityRenewed)
            persistence->setIdentityRenewed();
        const TestIdentity& identity = testIdentity();
        const StoredSecurityContext stored = identity.storedContext();
        container = std::make_shared<Container>(std::vector<Container::Override>{
            runnerChannelOverride(runner), Container::overrideWith(persistenceProvider, persistence),
            Container::overrideWith(deviceRawInfoProvider,
                                    std::make_shared<DeviceInfo>(thisPlatformDeviceInfo())),
            Container::overrideWith(dynamicPaletteProvider, std::make_shared<DynamicPaletteNotifier>()),
            Container::overrideWith(securityContextProvider,
                                    std::make_shared<SecurityContextNotifier>(stored))});
        // Reading the provider here, before the tasks run, lets an error from their very first
        // step be recorded too. The lambda holds the fixture, so nothing may be raised once the
        // fixture is gone.
        QObject::connect(&container->read(errorSnackProvider), &ErrorSnack::raised,
                         [this](const QString& text) { raisedErrors.append(text); });
    }

    // Made on the first call and kept for the whole process, so later tests reuse the same
    // identity.
    static const TestIdentity& testIdentity() {
        static const TestIdentity made = TestIdentity::make();
        return made;
    }

    // The container is null when the set-up was skipped or a test dropped it itself. Asking has
    // first keeps read from creating a server provider just to stop it.
    void TearDown() override {
        if (container && container->has(serverProvider))
            awaitTask(container->read(serverProvider).stopServer(true));
        container.reset();
    }

    QTemporaryDir dir;
    MethodChannel runner{QStringLiteral("vistaro/runner")};
    // makeContainer saves this number as the server's port, so a test can compare with it or
    // occupy it beforehand.
    quint16 port = freePort();
    QQuickView view;
    StartupRun run;
    std::shared_ptr<Container> container;
    // The errors raised for the root view to show, oldest first.
    QStringList raisedErrors;
};

TEST_F(StartupTasksTest, EveryStepRunsAndTheServerServesOnTheSetPort) {
    makeContainer(dir.filePath(QStringLiteral("Records")));
    awaitTask(runStartupTasks(container, &view, run));
    const std::optional<ServerState>& server = container->read(serverProvider).state();
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->port, port);
    EXPECT_TRUE(container->read(recordsInitializedProvider).state());
    EXPECT_EQ(container->read(networkInfoProvider).state().localIps, QStringList{QStringLiteral("10.9.9.9")});
    EXPECT_TRUE(container->has(scanTriggerProvider));
    EXPECT_TRUE(raisedErrors.isEmpty());
}

TEST_F(StartupTasksTest, ARenewedIdentityIsToldAndTheServerStarts) {
    makeContainer(dir.filePath(QStringLiteral("Records")), true);
    awaitTask(runStartupTasks(container, &view, run));
    EXPECT_EQ(raisedErrors,
              QStringList{QStringLiteral("The identity of this device could not be loaded, so a new "
                                         "one was made. Paired devices must pair with it again.")});
    EXPECT_TRUE(container->read(serverProvider).state().has_value());
}

TEST_F(StartupTasksTest, AFailedRecordsLoadDoesNotKeepTheServerFromStarting) {
    // The records folder cannot be made where a file lies.
    QFile blocker(dir.filePath(QStringLiteral("Records")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    makeContainer(blocker.fileName());
    awaitTask(runStartupTasks(container, &view, run));
    // This confirms that the load did fail, without which the server check below would prove
    // nothing about it.
    EXPECT_FALSE(container->read(recordsInitializedProvider).state());
    EXPECT_TRUE(container->read(serverProvider).state().has_value());
}

// The scan is still asked for; without a server it finds nothing to do.
TEST_F(StartupTasksTest, AServerThatCannotStartRaisesTheErrorAndTheScanStillRuns) {
    // Holds the port until the end of the test body, so the server finds it taken when it tries to
    // listen.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, port));
    makeContainer(dir.filePath(QStringLiteral("Records")));
    awaitTask(runStartupTasks(container, &view, run));
    EXPECT_FALSE(container->read(serverProvider).state().has_value());
    EXPECT_EQ(raisedErrors, QStringList{QStringLiteral("Could not start the server")});
    EXPECT_TRUE(container->has(scanTriggerProvider));
    EXPECT_FALSE(container->read(nearbyDevicesProvider).state().scanningNow);
}

TEST_F(StartupTasksTest, TheTasksStopWhenTheWindowGoesAway) {
    makeContainer(dir.filePath(QStringLiteral("Records")));
    // A window of its own, because the fixture's view is a plain member and cannot be destroyed
    // midway.
    auto window = std::make_unique<QQuickView>();
    // The coroutine runs to its first wait and then returns here, so the window is destroyed while
    // the tasks are suspended. They must notice this on resuming and not use the pointer.
    QCoro::Task<void> tasks = runStartupTasks(container, window.get(), run);
    window.reset();
    // Awaiting the tasks to their end makes the checks final: a provider missing now was not
    // merely late.
    awaitTask(std::move(tasks));
    EXPECT_FALSE(container->has(networkInfoProvider));
    EXPECT_FALSE(container->has(serverProvider));
}

// The program asked to end while the tasks wait: they return after that wait, starting nothing more.
TEST_F(StartupTasksTest, TheTasksStopWhenTheStartUpIsAskedToStop) {
    makeContainer(dir.filePath(QStringLiteral("Records")));
    QCoro::Task<void> tasks = runStartupTasks(container, &view, run);
    // The stop is asked for while the tasks are suspended. They are awaited separately afterwards,
    // so the checks see their final result.
    awaitTask(run.stop(std::chrono::seconds(5)));
    awaitTask(std::move(tasks));
    EXPECT_FALSE(container->has(serverProvider));
    EXPECT_TRUE(raisedErrors.isEmpty());
}

TEST_F(StartupTasksTest, NothingRunsOnceTheStateIsGone) {
    makeContainer(dir.filePath(QStringLiteral("Records")));
    // A weak reference does not keep the container alive, so after the reset the tasks have no
    // state to work on. With no container left to ask, the recorded errors are what can still be
    // checked.
    const std::weak_ptr<Container> gone = container;
    container.reset();
    awaitTask(runStartupTasks(gone, &view, run));
    EXPECT_TRUE(raisedErrors.isEmpty());
}

} // namespace
