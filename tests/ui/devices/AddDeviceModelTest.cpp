/*
 * Drives the dialog model that adds a device, either from the unpaired nearby list or by a typed
 * address. A typed address is checked first, then looked up through the fake services; a device
 * that is found is announced by a signal and handed on to pairing. The tests steer this by setting
 * the fake's result and hold flag before submit(), then compare its call log with what was
 * expected. Look-ups are coroutines, so results are awaited with waitUntil().
 */
#include "ui/devices/AddDeviceModel.h"

#include "ui/devices/ScreenFixture.h"

#include <QSignalSpy>

namespace {

class AddDeviceModelTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The look-up dialog counts as open from the start of each test; the last test depends on
        // this when it closes the dialog in mid look-up.
        model.lookupOpened();
    }

    AddDeviceModel model{settings, favorites, services};
    const Device phone = nearbyDevice(QStringLiteral("Phone"), DeviceType::android, u'a');
    const Device desk = nearbyDevice(QStringLiteral("Desk"), DeviceType::windows, u'b');
};

TEST_F(AddDeviceModelTest, EveryUnpairedNearbyDeviceIsOfferedPhonesIncluded) {
    services.setNearby({phone, desk});
    // The saved entry copies desk's fingerprint, so desk drops out of the offer and only the phone
    // is left.
    favorites.save(pairedDevice(desk));
    const QVariantList offered = model.unpairedDevices();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].toMap().value(QStringLiteral("alias")).toString(), QStringLiteral("Phone"));
    model.pairNearby(phone.fingerprint);
    // The trailing 0 is the confirm flag: a device picked from the list is paired without
    // confirmation, while one found by address is paired with 1.
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("pairWithDevice Phone 0")});
}

TEST_F(AddDeviceModelTest, TheTypedAddressIsCheckedBeforeTheLookUp) {
    const struct {
        const char* typed;
        QString call;  // the look-up made, if any
        QString error; // the message in the dialog
    } cases[] = {
        {"192.168.0.20", QStringLiteral("fetchDeviceInfo 192.168.0.20 41291"), {}},
        {"192.168.0.20:50000", QStringLiteral("fetchDeviceInfo 192.168.0.20 50000"), {}},
        {"[fe80::1]:50000", QStringLiteral("fetchDeviceInfo fe80::1 50000"), {}},
        {"192.168.0.20:abc", {}, QStringLiteral("The port must be a number from 1 to 65535.")},
        {"192.168.0.20:70000", {}, QStringLiteral("The port must be a number from 1 to 65535.")},
        {"desk.local",
         {},
         QStringLiteral(
             "Enter an IPv4 address such as 192.168.0.1, or an IPv6 address in brackets such as [fe80::1].")},
        {"", {}, {}},
    };
    for (const auto& item : cases) {
        // The log is cleared for each case, so the comparison sees only this case's look-up, or an
        // empty list for a rejected address.
        services.calls.clear();
        model.lookupOpened();
        model.submit(QString::fromUtf8(item.typed));
        ASSERT_TRUE(waitUntil([&] { return !model.busy(); })) << item.typed;
        EXPECT_EQ(services.calls, item.call.isEmpty() ? QStringList{} : QStringList{item.call}) << item.typed;
        EXPECT_EQ(model.addressError(), item.error) << item.typed;
    }
}

TEST_F(AddDeviceModelTest, AFailedLookUpStaysShownWhileTheNextRuns) {
    model.submit(QStringLiteral("192.168.0.20"));
    ASSERT_TRUE(waitUntil([&] { return model.failed(); }));
    // The hold is set only after the first look-up has failed, so just the second one stays
    // pending.
    services.holdFetch = true;
    model.submit(QStringLiteral("192.168.0.21"));
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(model.failed());
    // The held look-up is let go and awaited, so that it does not outlive the fixture.
    services.release();
    ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
}

TEST_F(AddDeviceModelTest, AFoundDeviceClosesTheDialogAndIsPairedWithConfirmation) {
    QSignalSpy found(&model, &AddDeviceModel::found);
    services.fetched = desk;
    model.submit(QStringLiteral("192.168.0.20"));
    ASSERT_TRUE(waitUntil([&] { return found.count() == 1; }));
    EXPECT_EQ(services.calls.last(), QStringLiteral("pairWithDevice Desk 1"));
}

TEST_F(AddDeviceModelTest, ALookUpEndingAfterTheDialogClosedHasNoEffect) {
    QSignalSpy found(&model, &AddDeviceModel::found);
    services.fetched = desk;
    services.holdFetch = true;
    model.submit(QStringLiteral("192.168.0.20"));
    model.lookupClosed();
    services.release();
    ASSERT_TRUE(waitUntil([&] { return services.fetchesDone == 1; }));
    // The fake counts a fetch just before it returns, so the model may not have resumed yet.
    // Handling the pending events gives it the chance to react before the checks for no effect.
    QCoreApplication::processEvents();
    EXPECT_EQ(found.count(), 0);
    EXPECT_FALSE(model.failed());
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("fetchDeviceInfo 192.168.0.20 41291")});
}

} // namespace
