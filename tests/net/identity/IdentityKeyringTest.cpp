/*
 * Tests sealing of the private key text against a real Secret Service on a private session bus,
 * and against the key file used without one. The suite setup starts the bus, points this process
 * at it, then starts the keyring daemon there; ready becomes true when the service answers,
 * otherwise the tests are skipped. The service is shared by the suite while key folders are new
 * for each test, and the last test stops the service.
 */
#include "net/identity/PrivateKeySealer.h"
#include "net/identity/SecretServiceKey.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The tests compare this as plain text and do not load it as a key.
const QString body = QStringLiteral("MIRPcnDOVFSHWZBUr2f2dF2cLMEiLNtsWy1gaSBdp5NjcYYuiUM=");

// A private session bus with a real Secret Service (gnome-keyring, its login keyring unlocked) for
// this test process. The bus address is set before anything in the process touches D-Bus.
class IdentityKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || busDaemon.isEmpty())
            return;
        home = new QTemporaryDir;
        QDir(home->path()).mkpath(QStringLiteral("run"));
        // A runtime directory is expected to be accessible to its owner alone.
        QFile::setPermissions(home->filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString address = QStringLiteral("unix:path=") + home->filePath(QStringLiteral("bus"));

        // The daemon prints its address once it listens (its socket file stands a moment earlier).
        bus = new QProcess;
        // With --nofork the process started here is the daemon itself, so killing it in the
        // teardown really ends the bus.
        bus->start(busDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--address=") + address, QStringLiteral("--print-address")});
        // The wait ends on a printed address or on the daemon's exit, so the state is checked
        // again to tell the two apart.
        if (!bus->waitForStarted() ||
            !waitUntil([] { return bus->canReadLine() || bus->state() == QProcess::NotRunning; }) ||
            bus->state() != QProcess::Running)
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        // Copied after the bus address was set, so the keyring daemon joins the private bus too.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG folders point into the temporary folder, which keeps the user's own
        // keyrings out of the test.
        environment.insert(QStringLiteral("HOME"), home->path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home->filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home->filePath(QStringLiteral("run")));
        keyring = new QProcess;
        keyring->setProcessEnvironment(environment);
        keyring->start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                QStringLiteral("--components=secrets")});
        if (!keyring->waitForStarted())
            return;
        // With --unlock the daemon reads the password from its input up to the end, so the channel
        // has to be closed after writing.
        keyring->write("test-password");
        keyring->closeWriteChannel();
        // A started process is not yet a service on the bus, hence the wait of up to 20 seconds.
        ready = waitUntil([] { return SecretServiceKey::available(); }, 20000);
    }

    static void TearDownTestSuite() {
        // The keyring goes before the bus it is connected to, and either may be null if the setup
        // gave up early. The folder is removed after both have ended.
        for (QProcess* process : {keyring, bus}) {
            if (process) {
                process->kill();
                process->waitForFinished();
                delete process;
            }
        }
        keyring = bus = nullptr;
        delete home;
        home = nullptr;
    }

    void SetUp() override {
        if (!ready)
            GTEST_SKIP() << "no gnome-keyring-daemon to serve as Secret Service";
    }

    QString keyPath(const QString& name) const {
        return folder.filePath(name + QStringLiteral("/identity.key"));
    }
    // The parameter hides the static process of the same name. A new sealer is built on each call,
    // so unsealing cannot lean on a key remembered by the sealer that sealed.
    PrivateKeySealer sealer(const QString& name, bool keyring = true) const {
        return PrivateKeySealer(SealingKeyFile(keyPath(name)), keyring);
    }

    static inline QTemporaryDir* home = nullptr;
    static inline QProcess* bus = nullptr;
    static inline QProcess* keyring = nullptr;
    static inline bool ready = false;
    QTemporaryDir folder;
};

TEST_F(IdentityKeyring, SealsUnderAKeyKeptByTheSecretServiceApartPerFolder) {
    const QString sealed = sealer(QStringLiteral("one")).seal(body);
    EXPECT_TRUE(sealed.startsWith(QStringLiteral("sealed:v1:keyring:"))) << sealed.toStdString();
    EXPECT_FALSE(QFileInfo::exists(keyPath(QStringLiteral("one")))) << "no key file beside a keyring";
    EXPECT_EQ(sealer(QStringLiteral("one")).unseal(sealed), body);
    // The service files the key under the absolute path of the key file's folder, which is what
    // keeps "one" and "two" apart.
    EXPECT_TRUE(SecretServiceKey(QFileInfo(keyPath(QStringLiteral("one"))).absolutePath()).read());

    // Another installation of the same user has a key of its own.
    EXPECT_EQ(sealer(QStringLiteral("two")).unseal(sealed), std::nullopt);
    // A sealer that may not use the keyring cannot open it either.
    EXPECT_EQ(sealer(QStringLiteral("one"), false).unseal(sealed), std::nullopt);
}

TEST_F(IdentityKeyring, ValuesSealedWithTheKeyFileStillOpenWhenAKeyringIsThere) {
    const QString sealed = sealer(QStringLiteral("one"), false).seal(body);
    ASSERT_TRUE(sealed.startsWith(QStringLiteral("sealed:v1:file:")));
    // The prefix of the value decides which key opens it, not whether a keyring is available now.
    EXPECT_EQ(sealer(QStringLiteral("one")).unseal(sealed), body);
}

// Runs last: it stops the Secret Service.
TEST_F(IdentityKeyring, WithoutTheServiceItsValuesAreRefusedAndSealingFallsBackToTheFile) {
    const QString sealed = sealer(QStringLiteral("one")).seal(body);
    // ready stays true, so a test placed after this one would run without a service instead of
    // being skipped.
    keyring->kill();
    keyring->waitForFinished();
    // The service can still look available for a moment after its process has ended.
    ASSERT_TRUE(waitUntil([] { return !SecretServiceKey::available(); }));

    // The value names the keyring as its key's place, so it is refused with an empty result and
    // not tried with a key file.
    EXPECT_EQ(sealer(QStringLiteral("one")).unseal(sealed), std::nullopt);
    const QString fallback = sealer(QStringLiteral("one")).seal(body);
    EXPECT_TRUE(fallback.startsWith(QStringLiteral("sealed:v1:file:"))) << fallback.toStdString();
    EXPECT_EQ(sealer(QStringLiteral("one")).unseal(fallback), body);
}

} // namespace
