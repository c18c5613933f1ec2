#include "ui/devices/WebcamTabModel.h"

#include "i18n/TextDirection.h"
#include "ui/devices/ScreenFixture.h"

namespace {

class WebcamTabModelTest : public ScreenFixture {
protected:
    WebcamTabModel tab{settings, favorites, services};
    const Device mac = nearbyDevice(QStringLiteral("Studio"), DeviceType::mac, u'a');
    const Device windows = nearbyDevice(QStringLiteral("Office"), DeviceType::windows, u'b');
};

TEST_F(WebcamTabModelTest, CardsFollowTheNearbyListAndThePairedDevices) {
    EXPECT_TRUE(tab.placeholderShown() == false); // this computer's card is listed
    services.setNearby({windows, mac});
    favorites.save(pairedDevice(mac));
    const QVariantList cards = tab.visibleCards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Studio"));
    EXPECT_EQ(cards[0].toMap().value(QStringLiteral("model")).toString(), QStringLiteral("Mac"));
    EXPECT_EQ(cards[1].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Office *"));
    EXPECT_FALSE(cards[1].toMap().value(QStringLiteral("paired")).toBool());
    EXPECT_EQ(tab.thisDeviceCard().value(QStringLiteral("alias")).toString(), QStringLiteral("Desk"));
}

TEST_F(WebcamTabModelTest, ThePlaceholderStandsInWhileNothingIsListedOrAScanRuns) {
    tab.setTypeShown(QStringLiteral("thisDevice"), false);
    EXPECT_TRUE(tab.placeholderShown());
    EXPECT_FALSE(tab.thisDeviceVisible());
    services.setNearby({mac});
    EXPECT_FALSE(tab.placeholderShown());
    services.setNearby({mac}, true);
    EXPECT_TRUE(tab.placeholderShown());
}

TEST_F(WebcamTabModelTest, TheFilterWritesTheWholeSetAndKeepsTypesItDoesNotOffer) {
    settings.setHideDeviceTypes({DeviceType::mac});
    EXPECT_EQ(settings.state().hideDeviceTypes, 4);
    tab.setTypeShown(QStringLiteral("windows"), false);
    EXPECT_EQ(settings.state().hideDeviceTypes, 12);
    settings.setHideDeviceTypes({DeviceType::android});
    tab.setTypeShown(QStringLiteral("mac"), false);
    EXPECT_EQ(settings.state().hideDeviceTypes, 1 | 4);
    tab.setTypeShown(QStringLiteral("mac"), true);
    EXPECT_EQ(settings.state().hideDeviceTypes, 1);
    const QVariantList entries = tab.filterEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("This Device"));
}

TEST_F(WebcamTabModelTest, TappingAnUnpairedCardPairsWithConfirmationAndIgnoresOtherTaps) {
    services.setNearby({windows, mac});
    services.holdPair = true;
    tab.openDevice(windows.fingerprint);
    EXPECT_TRUE(tab.busy());
    tab.openDevice(mac.fingerprint);
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("pairWithDevice Office 1")});
    services.release();
    ASSERT_TRUE(waitUntil([&] { return !tab.busy(); }));
}

TEST_F(WebcamTabModelTest, APairedCardOpensNothingYet) {
    services.setNearby({mac});
    favorites.save(pairedDevice(mac));
    tab.openDevice(mac.fingerprint);
    EXPECT_FALSE(tab.busy());
    EXPECT_TRUE(services.calls.isEmpty());
}

TEST_F(WebcamTabModelTest, TheStatusCardNamesWhoWatches) {
    EXPECT_EQ(tab.sessionStatus().value(QStringLiteral("text")).toString(),
              QStringLiteral("Select a device to view and record its webcam."));
    services.incoming = DeviceServices::IncomingSession{QStringLiteral("Phone"), false};
    Q_EMIT services.changed();
    EXPECT_EQ(tab.sessionStatus().value(QStringLiteral("text")).toString(),
              isolatedArgument(u"Phone") + QStringLiteral(" is viewing your webcam."));
    services.incoming->recording = true;
    EXPECT_EQ(tab.sessionStatus().value(QStringLiteral("text")).toString(),
              isolatedArgument(u"Phone") + QStringLiteral(" is recording video from your webcam."));
    tab.endSession();
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("endIncomingSession")});
}

} // namespace
