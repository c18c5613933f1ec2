#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Starts the real program in a data folder of its own and reads what it leaves behind.
namespace {

class StartupTest : public ::testing::Test {
protected:
    QTemporaryDir home;

    QString preferencesPath() const {
        return home.filePath(QStringLiteral("data/Vistaro/Vistaro/preferences.json"));
    }

    QJsonObject preferences() const {
        QFile file(preferencesPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Runs the program until its console shows the marker and its start-up tasks are done, then ends
    // it; returns its console output. Where the test may (as root), the program runs in a network of
    // its own, so a start with discovery on sends nothing on the host's networks.
    QString run(const QStringList& arguments, const QByteArray& marker) {
        enterPrivateNetwork();
        QProcess program;
        QProcessEnvironment environment = programEnvironment(home.path());
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*=false"));
        writeQuietPreferences(home.filePath(QStringLiteral("data")));
        program.setProcessEnvironment(environment);
        // The build tree's root; this test lies two folders down in it.
        const QString buildRoot = qEnvironmentVariable(
            "VISTARO_BINARY_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
        program.start(buildRoot + QStringLiteral("/host/lumiview"), arguments);
        EXPECT_TRUE(program.waitForStarted())
            << program.program().toStdString() << ": " << program.errorString().toStdString();
        QByteArray output;
        const bool ready = waitUntil(
            [&] {
                output += program.readAllStandardOutput();
                return (output.contains(marker) && output.contains("[Init] Start-up tasks done")) ||
                       program.state() != QProcess::Running;
            },
            60000);
        EXPECT_TRUE(ready) << output.toStdString();
        // Give the root view a moment, so a failing load would be in the output.
        waitUntil([] { return false; }, 500);
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(20000));
        output += program.readAllStandardOutput();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
        return QString::fromUtf8(output);
    }
};

TEST_F(StartupTest, AFirstStartWritesTheCurrentSchemaAndAnIdentity) {
    const QString console = run({QStringLiteral("-v")}, "[Init] SettingsState(");
    const QJsonObject stored = preferences();
    EXPECT_EQ(stored.value(QStringLiteral("vistaro.version")).toInteger(), 2);
    EXPECT_EQ(stored.value(QStringLiteral("vistaro.primary_color")).toInteger(), 4283723386LL);
    EXPECT_EQ(stored.value(QStringLiteral("vistaro.welcome_completed")), QJsonValue(false));
    EXPECT_FALSE(stored.value(QStringLiteral("vistaro.alias")).toString().isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$"))
                    .match(stored.value(QStringLiteral("vistaro.fingerprint")).toString())
                    .hasMatch());
    EXPECT_FALSE(stored.value(QStringLiteral("vistaro.cert")).toString().isEmpty());
    EXPECT_FALSE(stored.value(QStringLiteral("vistaro.key")).toString().isEmpty());

    // Every line of ours is in the console format, FINE included with -v.
    const QRegularExpression line(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})? (   \[FINE\]|   \[INFO\]| \[SEVERE\]|\[WARNING\]) \[\w+\] )"));
    const QStringList settingsLines =
        console.split(u'\n').filter(QStringLiteral("[Init] SettingsState(deviceName: "));
    ASSERT_EQ(settingsLines.size(), 1) << console.toStdString();
    EXPECT_TRUE(line.match(settingsLines.first()).hasMatch()) << settingsLines.first().toStdString();
    EXPECT_TRUE(settingsLines.first().contains(QStringLiteral("   [FINE] [Init]")));
    EXPECT_FALSE(console.contains(QStringLiteral("Start-up failed")));
    EXPECT_FALSE(console.contains(QStringLiteral("Root.qml")));
}

TEST_F(StartupTest, ALaterStartKeepsTheIdentityAndAnUnreadableFileStartsAfresh) {
    run({QStringLiteral("-v")}, "[Init] SettingsState(");
    const QString fingerprint = preferences().value(QStringLiteral("vistaro.fingerprint")).toString();

    const QString quiet = run({QStringLiteral("/startup")}, "Active language");
    EXPECT_EQ(preferences().value(QStringLiteral("vistaro.fingerprint")).toString(), fingerprint);
    EXPECT_FALSE(quiet.contains(QStringLiteral("[FINE]"))) << quiet.toStdString();

    {
        QFile file(preferencesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"vistaro.version\": 2, ");
    }
    // Starting afresh turns discovery on: with the default port taken (here or by another program)
    // its server cannot start, so it neither announces nor scans on the host's own networks.
    QTcpServer defaultPort;
    defaultPort.listen(QHostAddress::AnyIPv4, 41291);
    const QString recovered = run({QStringLiteral("--verbose")}, "[Init] SettingsState(");
    EXPECT_TRUE(
        recovered.contains(QStringLiteral("[WARNING] [Init] Preferences file unreadable, starting afresh")))
        << recovered.toStdString();
    const QJsonObject stored = preferences();
    EXPECT_EQ(stored.value(QStringLiteral("vistaro.version")).toInteger(), 2);
    EXPECT_NE(stored.value(QStringLiteral("vistaro.fingerprint")).toString(), fingerprint);
}

} // namespace
