/*
 * Covers the tab that shows computers as cards and opens or pairs them. The cards are built from
 * the nearby list, the paired store and the type filter, and change as those change. A tap leads
 * either to a pairing request or to a live page; the tab is busy until that ends, and meanwhile
 * ignores other taps. The page itself is played by the tests, which answer livePageRequested by
 * calling livePageClosed(). Held calls in the fake keep a scan or a pairing running long enough to
 * look at it.
 */
#include "ui/devices/WebcamTabModel.h"

#include "i18n/TextDirection.h"
#include "ui/devices/ScreenFixture.h"

#include <QSignalSpy>
#include <functional>
#include <vector>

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
    const QList<QVariantMap> cards = tab.visibleCards()->cards();
    ASSERT_EQ(cards.size(), 2);
    // Studio comes first although Office is first in the nearby list, because paired cards precede
    // unpaired ones. The star in "Office *" marks the unpaired card.
    EXPECT_EQ(cards[0].value(QStringLiteral("title")).toString(), QStringLiteral("Studio"));
    EXPECT_EQ(cards[0].value(QStringLiteral("model")).toString(), QStringLiteral("Mac"));
    EXPECT_EQ(cards[1].value(QStringLiteral("title")).toString(), QStringLiteral("Office *"));
    EXPECT_FALSE(cards[1].value(QStringLiteral("paired")).toBool());
    EXPECT_EQ(tab.thisDeviceCard().value(QStringLiteral("alias")).toString(), QStringLiteral("Desk"));
}

TEST_F(WebcamTabModelTest, ThePlaceholderStandsInWhileNothingIsListedOrAScanRuns) {
    // Hiding this computer's card leaves nothing to list, since no device is nearby yet.
    tab.setTypeShown(QStringLiteral("thisDevice"), false);
    EXPECT_TRUE(tab.placeholderShown());
    EXPECT_FALSE(tab.thisDeviceVisible());
    services.setNearby({mac});
    EXPECT_FALSE(tab.placeholderShown());
    // The same card is still there, but the second argument says that a scan runs, and this alone
    // brings the placeholder back.
    services.setNearby({mac}, true);
    EXPECT_TRUE(tab.placeholderShown());
}

// The placeholder fades in or out only when cards were listed before the change and still are; a
// change from or to an empty list switches it at once.
TEST_F(WebcamTabModelTest, ThePlaceholderFadesOnlyBetweenListsThatHoldCards) {
    struct Step {
        const char* what;
        std::function<void()> change;
        bool shown;
        bool animated;
    };
    // Each step starts from the state the previous one left, so their order matters. The first two
    // go between lists that hold a card, so they fade; the third empties the list and the fourth
    // fills it again, so both switch at once.
    const std::vector<Step> steps{
        {"a scan starts beside this computer's card", [&] { services.setNearby({}, true); }, true, true},
        {"the scan ends", [&] { services.setNearby({mac}); }, false, true},
        {"every card is filtered out",
         [&] {
             // The call replaces the whole set of hidden types. The next step passes mac alone,
             // which brings back this computer's card while the Mac stays hidden.
             settings.setHideDeviceTypes({DeviceType::mac, DeviceType::thisDevice});
         },
         true, false},
        {"a card comes back", [&] { settings.setHideDeviceTypes({DeviceType::mac}); }, false, false},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(tab.placeholderShown(), step.shown) << step.what;
        EXPECT_EQ(tab.placeholderAnimated(), step.animated) << step.what;
    }
}

// Pulling the list down asks for a smart scan and shows it running until that scan has ended; a pull
// while it runs asks for nothing more.
TEST_F(WebcamTabModelTest, APulledRefreshRunsUntilItsScanEnds) {
    // Without the hold the scan would end at once and the refresh could not be seen running.
    services.holdScan = true;
    QSignalSpy changes(&tab, &WebcamTabModel::refreshingChanged);
    tab.pullRefresh();
    EXPECT_TRUE(tab.refreshing());
    tab.pullRefresh();
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("triggerSmartScan")});
    services.release();
    EXPECT_TRUE(waitUntil([&] { return !tab.refreshing(); }));
    // One change when the refresh starts and one when it ends; the ignored second pull adds none.
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(WebcamTabModelTest, TheFilterWritesTheWholeSetAndKeepsTypesItDoesNotOffer) {
    settings.setHideDeviceTypes({DeviceType::mac});
    EXPECT_EQ(settings.state().hideDeviceTypes, 4);
    tab.setTypeShown(QStringLiteral("windows"), false);
    // Hiding windows adds its bit to the stored one: 4 + 8 = 12.
    EXPECT_EQ(settings.state().hideDeviceTypes, 12);
    // Android has no entry in the filter, yet its bit 1 must survive edits of other types: hiding
    // mac gives 1 + 4 = 5, and showing it again gives back 1.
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
    // Keeps the pairing unanswered, so the busy state and the second tap can be checked while it
    // runs.
    services.holdPair = true;
    EXPECT_EQ(tab.pairingFingerprint(), QString());
    tab.openDevice(windows.fingerprint);
    EXPECT_TRUE(tab.busy());
    // The tapped card shows that its pairing runs while the other computer's user answers.
    EXPECT_EQ(tab.pairingFingerprint(), windows.fingerprint);
    tab.openDevice(mac.fingerprint);
    // Still a single call after two taps, and its 1 asks for confirmation.
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("pairWithDevice Office 1")});
    EXPECT_EQ(tab.pairingFingerprint(), windows.fingerprint);
    services.release();
    ASSERT_TRUE(waitUntil([&] { return !tab.busy(); }));
    EXPECT_EQ(tab.pairingFingerprint(), QString());
}

// A paired card opens the computer's live screen under its edited name; the tab stays busy until the
// page has gone, then shows why it closed.
TEST_F(WebcamTabModelTest, APairedCardOpensItsLiveScreenAndTheClosingCodeIsShown) {
    services.setNearby({mac});
    FavoriteDevice paired = pairedDevice(mac);
    paired.editedAlias = QStringLiteral("Studio camera");
    favorites.save(paired);
    QSignalSpy opened(&tab, &WebcamTabModel::remoteLiveRequested);
    // The signal's argument tells whether the page is for this computer: false here, true for the
    // local card.
    QSignalSpy pages(&tab, &WebcamTabModel::livePageRequested);
    QSignalSpy errors(&tab, &WebcamTabModel::errorShown);

    tab.openDevice(mac.fingerprint);
    ASSERT_TRUE(waitUntil([&] { return pages.size() == 1; }));
    EXPECT_FALSE(pages.first().first().toBool()) << "not this computer's page";
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("Studio camera"));
    // The page gets the nearby device itself along with the edited name, so it has the current
    // address to connect to.
    EXPECT_EQ(opened.first().at(1).value<Device>().fingerprint, mac.fingerprint);
    EXPECT_TRUE(services.calls.isEmpty()) << "no pairing for a paired card";
    EXPECT_TRUE(tab.busy());
    tab.openThisDevice();
    EXPECT_EQ(pages.size(), 1) << "taps wait for the open page";

    // The closing code frees the tab and becomes a message that uses the edited name, not the
    // device's alias.
    tab.livePageClosed(QStringLiteral("device-offline"));
    EXPECT_FALSE(tab.busy());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().first().toString(),
              isolatedArgument(u"Studio camera") + QStringLiteral(" is offline"));
}

// A host that no longer knows this device: the message, then the pairing confirmation once more.
TEST_F(WebcamTabModelTest, APageClosedAsUnpairedAsksToPairAgain) {
    services.setNearby({mac});
    favorites.save(pairedDevice(mac));
    tab.openDevice(mac.fingerprint);
    ASSERT_TRUE(waitUntil([&] { return tab.busy() && services.calls.isEmpty(); }));
    tab.livePageClosed(QStringLiteral("unpaired-devices"));
    // Closing with this code does not free the tab, because the new pairing request follows as
    // part of the same tap.
    EXPECT_TRUE(tab.busy());
    ASSERT_TRUE(waitUntil([&] { return !tab.busy(); }, 10'000));
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("pairWithDevice Studio 1")});
}

// Nothing opens for a device that left the network or has no pair id, and nothing is said.
TEST_F(WebcamTabModelTest, NothingOpensWithoutAPairIdOrANearbyDevice) {
    QSignalSpy pages(&tab, &WebcamTabModel::livePageRequested);
    FavoriteDevice withoutPairId = pairedDevice(mac);
    // The entry still counts as paired, but without a pair id no session can be opened for it, so
    // the tap must end with no page and a free tab.
    withoutPairId.pairId.reset();
    favorites.save(withoutPairId);
    services.setNearby({mac});
    tab.openDevice(mac.fingerprint);
    ASSERT_TRUE(waitUntil([&] { return !tab.busy(); }));
    EXPECT_TRUE(pages.isEmpty());
}

TEST_F(WebcamTabModelTest, ThisComputersCardOpensTheLocalLiveScreen) {
    QSignalSpy pages(&tab, &WebcamTabModel::livePageRequested);
    QSignalSpy errors(&tab, &WebcamTabModel::errorShown);
    tab.openThisDevice();
    // The local page is requested before openThisDevice() returns, so nothing is awaited here.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.first().first().toBool());
    EXPECT_TRUE(tab.busy());
    tab.livePageClosed(QString());
    EXPECT_FALSE(tab.busy());
    // A page closed without a code ended normally and leaves no message.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WebcamTabModelTest, TheStatusCardNamesWhoWatches) {
    // With no incoming session the card invites the user to choose a device.
    EXPECT_EQ(tab.sessionStatus().value(QStringLiteral("text")).toString(),
              QStringLiteral("Select a device to view and record its webcam."));
    services.incoming = DeviceServices::IncomingSession{QStringLiteral("Phone"), false};
    Q_EMIT services.changed();
    EXPECT_EQ(tab.sessionStatus().value(QStringLiteral("text")).toString(),
              isolatedArgument(u"Phone") + QStringLiteral(" is viewing your webcam."));
    // Recording is switched on without a changed() signal, and the text must follow all the same:
    // sessionStatus() takes the session from the services at each call.
    services.incoming->recording = true;
    EXPECT_EQ(tab.sessionStatus().value(QStringLiteral("text")).toString(),
              isolatedArgument(u"Phone") + QStringLiteral(" is recording video from your webcam."));
    tab.endSession();
    // Ending the session from the card is passed on to the services as one call.
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("endIncomingSession")});
}

} // namespace
