/*
 * Exercises the tab that lists paired devices: renaming this computer, reordering, editing and
 * unpairing. Changes go through the tab into the settings or the favorites store, and the fake
 * services log what was asked of the server and the peers. Renaming and unpairing finish
 * asynchronously, so those tests wait before they compare.
 */
#include "ui/devices/DevicesTabModel.h"

#include "ui/devices/ScreenFixture.h"

namespace {

class DevicesTabModelTest : public ScreenFixture {
protected:
    // Starts each test with this computer named Desk and the paired devices One, Two and Three in
    // that order. The tab already exists by then, so it has to follow changes made to the store
    // later.
    void SetUp() override {
        ScreenFixture::SetUp();
        settings.setDeviceName(QStringLiteral("Desk"));
        for (const auto& [alias, letter] :
             {std::pair(u"One", u'a'), std::pair(u"Two", u'b'), std::pair(u"Three", u'c')})
            favorites.save(
                pairedDevice(nearbyDevice(QString::fromUtf16(alias), DeviceType::windows, letter)));
        // Drops whatever the preparation logged, so the tests can compare the whole call list.
        services.calls.clear();
    }

    QStringList names() const {
        QStringList list;
        for (const QVariant& device : tab.devices())
            list << device.toMap().value(QStringLiteral("name")).toString();
        return list;
    }

    DevicesTabModel tab{settings, favorites, services};
};

TEST_F(DevicesTabModelTest, ARenameToNothingNewDoesNothing) {
    // Blank input and the current name, with or without blanks around it, must cause neither a
    // restart nor a write.
    for (const char* typed : {"", "   ", "Desk", " Desk "})
        tab.renameThisDevice(QString::fromUtf8(typed));
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Desk"));
}

TEST_F(DevicesTabModelTest, ARenameStoresTheTrimmedNameAndRestartsUnderIt) {
    // The restart reports port 41300 although 41291 was asked for; the reported port is the one
    // that ends up in the settings.
    services.restartedWith = std::pair(QStringLiteral("Attic"), 41300);
    tab.renameThisDevice(QStringLiteral("  Attic "));
    ASSERT_TRUE(waitUntil([&] { return !tab.renaming(); }));
    // The order matters here: the nearby list is cleared only once the server runs under the new
    // name, and the scan then fills it again. The 1 says that the scan follows a server start.
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("restartServerWith Attic 41291"),
                           QStringLiteral("clearNearbyDevices"), QStringLiteral("smartScan 1")}));
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Attic"));
    EXPECT_EQ(settings.state().port, 41300);
}

TEST_F(DevicesTabModelTest, AFailedRestartKeepsTheNewNameAndStops) {
    services.restartFails = true;
    tab.renameThisDevice(QStringLiteral("Attic"));
    ASSERT_TRUE(waitUntil([&] { return !tab.renaming(); }));
    // The restart throws, so neither the clearing nor the scan follows, but the name stays stored.
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("restartServerWith Attic 41291")});
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Attic"));
}

TEST_F(DevicesTabModelTest, ReorderingMovesTheStoredEntry) {
    // The second index is the final position: One moves from 0 to 2, and the other two shift up.
    tab.reorder(0, 2);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("One")}));
    tab.reorder(5, 0); // out of range: nothing moves
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("One")}));
}

TEST_F(DevicesTabModelTest, EditingStoresTheChoicesAndAppliesThePermissions) {
    const QString id = tab.devices().at(1).toMap().value(QStringLiteral("id")).toString();
    tab.saveDevice({{QStringLiteral("id"), id},
                    {QStringLiteral("editedAlias"), QStringLiteral("Kitchen")},
                    {QStringLiteral("allowViewWebcam"), false}});
    const FavoriteDevice saved = favorites.state().at(1);
    EXPECT_EQ(saved.editedAlias, QStringLiteral("Kitchen"));
    EXPECT_FALSE(saved.allowViewWebcam);
    // A permission that the edit does not mention keeps its value.
    EXPECT_TRUE(saved.allowTakePhotos);
    // The log shows the device's own alias, Two, because the edited name is stored beside it and
    // does not replace it.
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("applyPeerPermissions Two")});
}

TEST_F(DevicesTabModelTest, UnpairingEndsTheSessionsBeforeTheDeviceIsForgotten) {
    const QString fingerprint = favorites.state().at(0).fingerprint;
    bool listedAtCleanup = false;
    // Runs inside the cleanup call and records whether the device is still in the store at that
    // moment. Checking after removeDevice() could not show the order.
    services.onCleanup = [&] { listedAtCleanup = favorites.findByFingerprint(fingerprint).has_value(); };
    tab.removeDevice(fingerprint);
    ASSERT_TRUE(waitUntil([&] { return favorites.state().size() == 2; }));
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("cleanupUnpairedDevice One")});
    EXPECT_TRUE(listedAtCleanup);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Two"), QStringLiteral("Three")}));
}

} // namespace
