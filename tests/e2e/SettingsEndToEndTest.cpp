#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "core/startup/InitPersistence.h"
#include "e2e/ProgramOptions.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using e2e::answerLimitMs;
using e2e::programOptions;

QJsonObject saveNetworkSettings(const QString& port) {
    return QJsonObject{{QStringLiteral("command"), "saveNetworkSettings"}, {QStringLiteral("port"), port}};
}

// `asking` finds `host` at its address through the add-device dialog, confirms, and `host` approves
// on its page; true once `asking` lists `host` as paired.
bool pairThroughScreens(ProgramInstance& asking, ProgramInstance& host) {
    if (!asking.lookUp(host.address()).value(u"found").toBool())
        return false;
    if (!waitUntil([&] { return asking.call("pairingConfirmation").value(u"open").toBool(); }, answerLimitMs))
        return false;
    asking.call(QJsonObject{{QStringLiteral("command"), "answerPairingConfirmation"},
                            {QStringLiteral("confirmed"), true}});
    if (!waitUntil([&] { return host.pageOpen(); }, answerLimitMs))
        return false;
    if (!host.call("approvePairing").value(u"done").toBool())
        return false;
    return waitUntil([&] { return asking.favorites().size() == 1; }, answerLimitMs);
}

QString storedFingerprint(const ProgramInstance& instance) {
    return PreferencesStore::open(instance.preferencesPath())
        .getString(PreferenceKeys::fingerprint)
        .value_or(QString());
}

// B moves to another port through the port and discovery dialog: its server restarts there, the old
// port is no longer served, A finds B at the new address and pairs with it, OK on an unchanged dialog
// restarts nothing, and B comes back on the new port at its next start.
TEST(SettingsEndToEnd, APortChangedInTheDialogIsWhereTheOtherProgramFindsAndPairsIt) {
    ProgramInstance alpha(programOptions(QStringLiteral("Alpha")));
    ProgramInstance bravo(programOptions(QStringLiteral("Bravo")));
    ASSERT_TRUE(alpha.waitReady()) << alpha.output().toStdString();
    ASSERT_TRUE(bravo.waitReady()) << bravo.output().toStdString();
    const QString oldAddress = bravo.address();
    ASSERT_TRUE(alpha.lookUp(oldAddress).value(u"found").toBool()) << alpha.output().toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return alpha.call("pairingConfirmation").value(u"open").toBool(); }, answerLimitMs));
    // Not now: the pairing comes after the move.
    alpha.call(QJsonObject{{QStringLiteral("command"), "answerPairingConfirmation"},
                           {QStringLiteral("confirmed"), false}});

    const int newPort = freePort();
    const QJsonObject moved = bravo.call(saveNetworkSettings(QString::number(newPort)));
    EXPECT_TRUE(moved.value(u"restarted").toBool()) << bravo.output().toStdString();
    EXPECT_EQ(moved.value(u"serverPort").toInt(), newPort) << bravo.output().toStdString();
    EXPECT_EQ(moved.value(u"values").toObject().value(u"port").toInt(), newPort);
    EXPECT_TRUE(moved.value(u"errors").toArray().isEmpty()) << bravo.output().toStdString();
    bravo.setPort(newPort);

    const QJsonObject atOldPort = alpha.lookUp(oldAddress);
    EXPECT_FALSE(atOldPort.value(u"found").toBool()) << "the old port is no longer served";
    EXPECT_TRUE(atOldPort.value(u"failed").toBool());
    ASSERT_TRUE(pairThroughScreens(alpha, bravo))
        << alpha.output().toStdString() << bravo.output().toStdString();
    EXPECT_EQ(alpha.favorites().first().toObject().value(u"port").toInt(), newPort);

    // OK with nothing changed keeps the server and its connections.
    const QJsonObject unchanged = bravo.call(QJsonObject{{QStringLiteral("command"), "saveNetworkSettings"}});
    EXPECT_FALSE(unchanged.value(u"restarted").toBool());
    EXPECT_EQ(unchanged.value(u"serverPort").toInt(), newPort);

    ASSERT_EQ(bravo.stop(), 0) << bravo.output().toStdString();
    bravo.start();
    ASSERT_TRUE(bravo.waitReady()) << bravo.output().toStdString();
    EXPECT_EQ(bravo.call("settingsScreen").value(u"serverPort").toInt(), newPort);

    for (ProgramInstance* instance : {&alpha, &bravo})
        EXPECT_EQ(instance->stop(), 0) << instance->output().toStdString();
}

// A program that has been used (welcome tour done, paired, a record kept) is reset from the network
// log and info screen: nothing is written back before it ends, and started again on the same folders
// it is at a first start, with a new identity, serving on the port it is given.
TEST(SettingsEndToEnd, AResetProgramStartsAgainAsANewInstallation) {
    ProgramInstance alpha(
        programOptions(QStringLiteral("Alpha"), std::nullopt, [](PreferencesStore& preferences) {
            preferences.setInt(PreferenceKeys::version, preferencesSchemaVersion);
            preferences.setBool(PreferenceKeys::welcomeCompleted, true);
        }));
    ProgramInstance bravo(programOptions(QStringLiteral("Bravo")));
    ASSERT_TRUE(alpha.waitReady()) << alpha.output().toStdString();
    ASSERT_TRUE(bravo.waitReady()) << bravo.output().toStdString();
    ASSERT_TRUE(pairThroughScreens(alpha, bravo))
        << alpha.output().toStdString() << bravo.output().toStdString();
    const QString records = alpha.supportFolder() + QStringLiteral("/Records");
    ASSERT_TRUE(QDir().mkpath(records));
    {
        QFile record(records + QStringLiteral("/photo.jpg"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write("not really a photo");
    }
    const QString oldFingerprint = storedFingerprint(alpha);
    ASSERT_FALSE(oldFingerprint.isEmpty());
    const QJsonObject before = alpha.call("settingsScreen");
    ASSERT_FALSE(before.value(u"welcomePending").toBool());
    ASSERT_EQ(before.value(u"values").toObject().value(u"deviceName").toString(), QStringLiteral("Alpha"));

    const QJsonObject reset = alpha.call(QJsonObject{{QStringLiteral("command"), "resetAllData"}});
    EXPECT_TRUE(reset.value(u"done").toBool()) << alpha.output().toStdString();
    EXPECT_TRUE(reset.value(u"errors").toArray().isEmpty());
    ASSERT_EQ(alpha.stop(), 0) << alpha.output().toStdString();

    // Nothing of the old installation is left, not even what an ending program writes back.
    EXPECT_FALSE(QDir(records).exists());
    {
        const PreferencesStore preferences = PreferencesStore::open(alpha.preferencesPath());
        for (const QString& key :
             {PreferenceKeys::welcomeCompleted, PreferenceKeys::fingerprint, PreferenceKeys::privateKey,
              PreferenceKeys::certificate, PreferenceKeys::devices, PreferenceKeys::alias,
              PreferenceKeys::port, PreferenceKeys::windowDimensions})
            EXPECT_FALSE(preferences.contains(key)) << qPrintable(key);
    }

    // Only the port and the quiet discovery are given again, so that the program stays off the
    // default port other programs on this machine may use.
    alpha.writeNetworkPreferences();
    alpha.start();
    ASSERT_TRUE(alpha.waitReady()) << alpha.output().toStdString();
    const QJsonObject after = alpha.call("settingsScreen");
    EXPECT_TRUE(after.value(u"welcomePending").toBool());
    EXPECT_NE(after.value(u"values").toObject().value(u"deviceName").toString(), QStringLiteral("Alpha"));
    EXPECT_TRUE(alpha.favorites().isEmpty());
    const QString newFingerprint = storedFingerprint(alpha);
    EXPECT_FALSE(newFingerprint.isEmpty());
    EXPECT_NE(newFingerprint, oldFingerprint);
    EXPECT_EQ(after.value(u"serverPort").toInt(), alpha.port());

    for (ProgramInstance* instance : {&alpha, &bravo})
        EXPECT_EQ(instance->stop(), 0) << instance->output().toStdString();
}

} // namespace
