/*
 * Checks the settings screen model by calling it as the dialogs would and then comparing three
 * things: the settings state, the stored preferences and the ordered text list in services.calls.
 * Saving first reads the typed fields, then stores them, and where needed restarts the server and
 * after it discovery. That work finishes later, so tests wait for it before they look at results.
 * Failures arrive through the errorRaised signal. Within one test the table rows share one
 * fixture, so calls and errors are cleared where a row must be judged alone, and stored values
 * carry over to the next row.
 */
#include "ui/settings/SettingsScreenModel.h"

#include "core/PreferenceKeys.h"
#include "ui/settings/NetworkSettingsInput.h"
#include "ui/settings/SettingsFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The members are built in the order written: the model takes a reference to the palette and the
// spy connects to the model, so neither line can move up. The settings and services come from the
// base class and exist before all three.
class SettingsScreenModelTest : public SettingsFixture {
protected:
    DynamicPaletteNotifier palette;
    SettingsScreenModel screen{settings, services, palette};
    // Listens from the model's construction on. Tests with several rows clear it, or an error from
    // an earlier row would answer for a later one.
    QSignalSpy errors{&screen, &SettingsScreenModel::errorRaised};

    // A save or rename may still be restarting the server when it returns, so results are read
    // after this. The ASSERT leaves just this helper: if the wait gives up, the calling test still
    // runs on to its own expectations.
    void waitIdle() {
        ASSERT_TRUE(waitUntil([this] { return !screen.restarting(); }));
    }
    // Gives an empty text when no error came, so a comparison fails normally instead of reading
    // from an empty list.
    QString lastError() const { return errors.isEmpty() ? QString() : errors.last().at(0).toString(); }
};

TEST(NetworkSettingsInputTest, TheFieldsReadAsTheDialogSavesThem) {
    struct Case {
        const char* port;
        const char* group;
        int expectedPort;
        const char* expectedGroup;
        // Empty when the group field has no usable port, which is kept apart from any number.
        std::optional<int> expectedMulticastPort;
    };
    const Case cases[] = {
        {"50000", "224.0.0.192:5000", 50000, "224.0.0.192", 5000},
        {" 50000 ", "224.0.0.192", 50000, "224.0.0.192", std::nullopt},
        {"0", "224.0.0.192:70000", 41291, "224.0.0.192", std::nullopt},
        {"", "224.0.0.192:abc", 41291, "224.0.0.192", std::nullopt},
        {"65536", ":5000", 41291, "", 5000},
        {"x1", " 239.1.2.3:6000:7000 ", 41291, "239.1.2.3", 6000},
    };
    for (const Case& c : cases) {
        // The range is the same in each row: it is trimmed to "r" and handed on, though it is no
        // valid range. Reading the fields does not judge them; saving does.
        const NetworkSettingsInput input = readNetworkSettingsInput(
            QString::fromUtf8(c.port), QString::fromUtf8(c.group), QStringLiteral(" r "));
        EXPECT_EQ(input.port, c.expectedPort) << c.port;
        EXPECT_EQ(input.multicastGroup, QString::fromUtf8(c.expectedGroup)) << c.group;
        EXPECT_EQ(input.multicastPort, c.expectedMulticastPort) << c.group;
        EXPECT_EQ(input.scanIpRange, QStringLiteral("r"));
    }
}

TEST(NetworkSettingsInputTest, OnlyFullIpv4MulticastAddressesAreGroups) {
    const std::pair<const char*, bool> cases[] = {
        {"224.0.0.192", true},
        {"239.255.255.255", true},
        {"224.0.0.0", true},
        {"223.255.255.255", false},
        {"240.0.0.1", false},
        {"192.168.0.1", false},
        {"", false},
        {"224.1", false},
        {"ff02::fb", false},
        {"224.0.0.256", false},
        {"example.com", false},
        {"224.0.0.1 ", false},
    };
    for (const auto& [text, group] : cases)
        EXPECT_EQ(isIpv4MulticastGroup(QString::fromUtf8(text)), group) << text;
}

TEST_F(SettingsScreenModelTest, UnchangedNetworkSettingsLeaveARunningServerAlone) {
    // The form's own texts are sent back, so this is OK pressed in a dialog nobody edited.
    const QVariantMap form = screen.networkForm();
    screen.saveNetworkSettings(form[QStringLiteral("port")].toString(),
                               form[QStringLiteral("multicastGroup")].toString(),
                               form[QStringLiteral("scanIpRange")].toString(), true, true, true);
    EXPECT_TRUE(services.calls.isEmpty()) << services.calls.join(u',').toStdString();

    // With no server running, OK starts it.
    services.running = false;
    // These are the values already in force, so the stopped server alone is the reason for the
    // restart.
    screen.saveNetworkSettings(QStringLiteral("41291"), QStringLiteral("224.0.0.192"), QString(), true, true,
                               true);
    waitIdle();
    // value(0) gives an empty string when the list is empty, so a missing call shows as a plain
    // mismatch.
    EXPECT_EQ(services.calls.value(0), QStringLiteral("restartServerWith My Device 41291"));
}

TEST_F(SettingsScreenModelTest, AChangedPortIsStoredAndRestartsServerAndDiscovery) {
    // The three flags are, in order, multicastScan, mdnsScan and fullNetScan, as the checks below
    // show.
    screen.saveNetworkSettings(QStringLiteral("50000"), QStringLiteral("239.1.2.3:5000"),
                               QStringLiteral("192.168.0.1-99"), false, true, false);
    waitIdle();
    const SettingsState& s = settings.state();
    EXPECT_EQ(s.port, 50000);
    EXPECT_EQ(s.multicastGroup, QStringLiteral("239.1.2.3"));
    EXPECT_EQ(s.multicastPort, 5000);
    EXPECT_EQ(s.scanIpRange, QStringLiteral("192.168.0.1-99"));
    EXPECT_FALSE(s.multicastScan);
    EXPECT_TRUE(s.mdnsScan);
    EXPECT_FALSE(s.fullNetScan);
    // The order counts as well as the content. The server comes up on the new port first, then the
    // old device list is emptied, and the scan runs last, once multicast has restarted.
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("restartServerWith My Device 50000"),
                           QStringLiteral("clearNearbyDevices"), QStringLiteral("restartMulticast"),
                           QStringLiteral("smartScan 1")}));
    EXPECT_TRUE(errors.isEmpty());
    // The stored values come back into the dialog as they were typed.
    EXPECT_EQ(screen.networkForm()[QStringLiteral("multicastGroup")].toString(),
              QStringLiteral("239.1.2.3:5000"));
}

TEST_F(SettingsScreenModelTest, AnUnusableGroupOrRangeIsKeptAsItWasAndReported) {
    // With a range stored beforehand, "kept" and "removed" give different results; without one
    // both would read as empty.
    settings.setScanIpRange(QStringLiteral("10.0.0.1-9"));
    struct Case {
        const char* group;
        const char* range;
        const char* error;
    };
    const Case cases[] = {
        {"192.168.0.1", "10.0.0.1-9", "Invalid multicast group"},
        {":5000", "10.0.0.1-9", "Invalid multicast group"},
        {"224.0.0.192", "192.168.0.99-1", "Invalid IP range"},
        {"224.0.0.192", "nonsense", "Invalid IP range"},
    };
    for (const Case& c : cases) {
        errors.clear();
        screen.saveNetworkSettings(QStringLiteral("41291"), QString::fromUtf8(c.group),
                                   QString::fromUtf8(c.range), true, true, true);
        waitIdle();
        // The beginning of the message is enough to tell which field was refused; what follows it
        // is left open.
        EXPECT_TRUE(lastError().startsWith(QString::fromUtf8(c.error))) << c.group << " " << c.range;
        EXPECT_EQ(settings.state().multicastGroup, QStringLiteral("224.0.0.192")) << c.group;
    }
    EXPECT_EQ(settings.state().scanIpRange, QStringLiteral("10.0.0.1-9"));
    // The colon form still saves its multicast port, and an empty range removes the stored one.
    errors.clear();
    // Two spaces are trimmed to nothing, which counts as an empty range and not as an invalid one.
    screen.saveNetworkSettings(QStringLiteral("41291"), QStringLiteral("224.0.0.192"), QStringLiteral("  "),
                               true, true, true);
    waitIdle();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(settings.state().scanIpRange, std::nullopt);
    // The state and the stored preferences are checked apart, since one could be right while the
    // other still held the old range.
    EXPECT_FALSE(persistence.preferences().contains(PreferenceKeys::scanIpRange));
}

// A restart needs one of two reasons: the trimmed name differs from the stored one, or no server
// is running.
TEST_F(SettingsScreenModelTest, TheDeviceNameRestartsOnlyWhenItMatters) {
    struct Case {
        const char* typed;
        bool running;
        const char* expectedCall; // empty: nothing happens
        const char* storedAfter;
    };
    // "Desk" has to be the last row, because it changes the stored name that the rows before it
    // rely on. Three spaces trim to nothing and leave the old name in place. "  Desk  " is trimmed
    // both for the restart and for the store.
    const Case cases[] = {
        {"My Device", true, "", "My Device"},
        {"   ", true, "", "My Device"},
        {"My Device", false, "restartServerWith My Device 41291", "My Device"},
        {"  Desk  ", true, "restartServerWith Desk 41291", "Desk"},
    };
    for (const Case& c : cases) {
        services.calls.clear();
        services.running = c.running;
        screen.renameDevice(QString::fromUtf8(c.typed));
        waitIdle();
        // For rows that expect no call, value(0) on the empty list equals the empty text, so this
        // also proves that nothing ran.
        EXPECT_EQ(services.calls.value(0), QString::fromUtf8(c.expectedCall)) << c.typed;
        EXPECT_EQ(settings.state().deviceName, QString::fromUtf8(c.storedAfter)) << c.typed;
    }
}

TEST_F(SettingsScreenModelTest, TheServersNormalisedIdentityIsStored) {
    // The server reports another name than the one it was asked to use. What it reports wins over
    // the typed "Desk", so the settings describe the server that really runs.
    services.restartedWith = std::pair(QStringLiteral("host-name"), 41291);
    screen.renameDevice(QStringLiteral("Desk"));
    waitIdle();
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("host-name"));
    EXPECT_EQ(settings.state().port, 41291);
}

TEST_F(SettingsScreenModelTest, AFailedRestartKeepsTheNewValueAndSkipsDiscovery) {
    // Each pair says whether the server restart fails, then whether the multicast restart fails.
    const std::pair<bool, bool> failures[] = {{true, false}, {false, true}};
    for (const auto& [serverFails, multicastFails] : failures) {
        services.calls.clear();
        errors.clear();
        services.restartFails = serverFails;
        services.multicastFails = multicastFails;
        // Adding one makes each round a real change; the same port with a running server would
        // restart nothing. The first round asks for 41292 and the second for 41293.
        screen.saveNetworkSettings(QString::number(settings.state().port + 1), QStringLiteral("224.0.0.192"),
                                   QString(), true, true, true);
        waitIdle();
        EXPECT_EQ(lastError(), QStringLiteral("Could not restart the server"));
        EXPECT_FALSE(services.calls.contains(QStringLiteral("smartScan 1")));
        // The device list is cleared between the two restarts: a server failure stops before it, a
        // multicast failure comes after it.
        EXPECT_EQ(services.calls.contains(QStringLiteral("clearNearbyDevices")), !serverFails);
    }
    // 41293 is reached only if the first round's 41292 was kept in spite of its failure.
    EXPECT_EQ(settings.state().port, 41293);
}

TEST_F(SettingsScreenModelTest, TheWebcamChoiceMarksWhatIsStoredAndConnected) {
    using Camera = SettingsServices::Camera;
    services.cameras = QList<Camera>{{QStringLiteral("usb-1"), QStringLiteral("Front")},
                                     {QStringLiteral("usb-2"), QStringLiteral("Desk cam")}};
    QSignalSpy offered(&screen, &SettingsScreenModel::webcamChoiceReady);
    struct Case {
        std::optional<QString> stored;
        QString selected;
        // True where the marked entry is not what is stored: with "gone" stored, the default is
        // marked, yet picking it still changes the setting.
        bool reselectable;
        QString subtitle;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("__webcam_system_default__"), false, QStringLiteral("Automatic")},
        {QStringLiteral("usb-2"), QStringLiteral("usb-2"), false, QStringLiteral("Desk cam")},
        {QStringLiteral("gone"), QStringLiteral("__webcam_system_default__"), true,
         QStringLiteral("Automatic")},
    };
    for (const Case& c : cases) {
        settings.setDefaultWebcamId(c.stored);
        offered.clear();
        screen.openWebcamChoice();
        // The list arrives by signal after the call returns, and the ASSERT keeps the reads below
        // from indexing an empty spy.
        ASSERT_TRUE(waitUntil([&] { return offered.count() == 1; }));
        const QVariantList options = offered.at(0).at(0).toList();
        // The two cameras plus the automatic entry, which takes index 0 and moves "usb-2" to index
        // 2.
        ASSERT_EQ(options.size(), 3);
        EXPECT_EQ(options[0].toMap()[QStringLiteral("label")].toString(), QStringLiteral("Automatic"));
        EXPECT_EQ(options[2].toMap()[QStringLiteral("key")].toString(), QStringLiteral("usb-2"));
        EXPECT_EQ(offered.at(0).at(1).toString(), c.selected);
        EXPECT_EQ(offered.at(0).at(2).toBool(), c.reselectable);
        // Read after the listing, because the camera's name comes from there; the settings hold
        // just its id.
        EXPECT_EQ(screen.webcamSubtitle(), c.subtitle);
    }
    screen.chooseWebcam(QStringLiteral("usb-1"));
    EXPECT_EQ(settings.state().defaultWebcamId, QStringLiteral("usb-1"));
    // A key that was not offered is ignored, so the earlier choice stays.
    screen.chooseWebcam(QStringLiteral("not-listed"));
    EXPECT_EQ(settings.state().defaultWebcamId, QStringLiteral("usb-1"));
    // The key of the automatic entry is never stored as an id: it empties the setting.
    screen.chooseWebcam(QStringLiteral("__webcam_system_default__"));
    EXPECT_EQ(settings.state().defaultWebcamId, std::nullopt);
}

TEST_F(SettingsScreenModelTest, AFailedListingIsReportedOnlyWhenAsked) {
    // No list at all means that listing failed, which differs from a list without cameras.
    services.cameras.reset();
    QSignalSpy offered(&screen, &SettingsScreenModel::webcamChoiceReady);
    screen.loadCameraNamesQuietly();
    // The quiet load gives no signal to wait for, so its recorded call marks that it ran.
    ASSERT_TRUE(waitUntil([&] { return services.calls.size() == 1; }));
    // Lets an error that is still queued arrive before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty());
    screen.openWebcamChoice();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(lastError(), QStringLiteral("Could not list the available webcams"));
    EXPECT_EQ(offered.count(), 0);
}

// The Material palette: its 19 primary colours with their ten shades, then its 16 accent colours with
// their four.
TEST_F(SettingsScreenModelTest, ThePaletteHoldsThePrimaryAndTheAccentColours) {
    const QVariantList swatches = screen.accentSwatches();
    ASSERT_EQ(swatches.size(), 35);
    const auto swatch = [&](int index) { return swatches[index].toMap(); };
    const auto shades = [&](int index) { return swatch(index).value(QStringLiteral("shades")).toList(); };
    struct Case {
        int index;
        QRgb main;
        qsizetype shades;
        QRgb lightest;
    };
    // The rows are the first and last swatch of each group: 0 and 18 for the primary colours, 19
    // and 34 for the accents. An entry missing or misplaced at a border would shift one of them.
    // Colours are written with the alpha byte first.
    const Case cases[] = {
        {0, 0xfff44336, 10, 0xffffebee},  // red 500
        {18, 0xff607d8b, 10, 0xffeceff1}, // blue grey 500
        {19, 0xffff5252, 4, 0xffff8a80},  // red A200
        {34, 0xffff6e40, 4, 0xffff9e80},  // deep orange A200
    };
    for (const Case& c : cases) {
        EXPECT_EQ(swatch(c.index).value(QStringLiteral("color")).value<QColor>().rgba(), c.main) << c.index;
        // Has to stop the test on a wrong size, since first() on an empty list is undefined.
        ASSERT_EQ(shades(c.index).size(), c.shades) << c.index;
        EXPECT_EQ(shades(c.index).first().value<QColor>().rgba(), c.lightest) << c.index;
        // The main colour is itself one of the shades, not an extra colour beside them.
        EXPECT_TRUE(shades(c.index).contains(swatch(c.index).value(QStringLiteral("color")))) << c.index;
    }
}

TEST_F(SettingsScreenModelTest, TheAccentRowNamesTheStoredColour) {
    // Nothing is stored and the palette is empty, so the row says "Dynamic" while the colour is
    // the built-in fallback.
    EXPECT_EQ(screen.accentSubtitle(), QStringLiteral("Dynamic"));
    EXPECT_EQ(screen.accentColor(), QColor::fromRgba(0xff546e7a));
    DynamicPaletteNotifier red{DynamicPalette{QColor(Qt::red)}};
    // A second model on the same settings but with its own palette: it differs from the first
    // while no colour is stored and agrees with it once one is.
    SettingsScreenModel withPalette(settings, services, red);
    EXPECT_EQ(withPalette.accentColor(), QColor(Qt::red));
    // The desktop's accent changes while the program runs: the row follows it.
    QSignalSpy changes(&screen, &SettingsScreenModel::settingsChanged);
    palette.setPalette(DynamicPalette{QColor(Qt::darkCyan)});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(screen.accentColor(), QColor(Qt::darkCyan));
    EXPECT_EQ(screen.accentSubtitle(), QStringLiteral("Dynamic"));
    // Losing the palette leads back to the fallback, not to the last colour seen.
    palette.setPalette(std::nullopt);
    EXPECT_EQ(screen.accentColor(), QColor::fromRgba(0xff546e7a));

    // "Dynamic color" from the dynamic state stores the default, and pressed again removes it.
    screen.toggleDynamicAccent();
    EXPECT_EQ(screen.accentSubtitle(), QStringLiteral("Default"));
    screen.toggleDynamicAccent();
    EXPECT_EQ(settings.state().primaryColor, std::nullopt);
    EXPECT_FALSE(persistence.preferences().contains(PreferenceKeys::primaryColor));

    // Cancel restores the colour of the moment the dialog opened; the picked colours applied live.
    screen.pickAccent(QColor(0x12, 0x34, 0x56));
    screen.openAccentDialog();
    screen.pickAccent(QColor(Qt::green));
    screen.pickAccent(QColor(Qt::blue));
    EXPECT_EQ(screen.accentSubtitle(), QStringLiteral("Custom"));
    // The other model sees blue through the shared settings, which shows that a pick is stored at
    // once and overrides the red palette.
    EXPECT_EQ(withPalette.accentColor(), QColor(Qt::blue));
    screen.cancelAccentDialog();
    EXPECT_EQ(settings.state().primaryColor, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(SettingsScreenModel::accentHex(QColor(0x12, 0x34, 0x56)), QStringLiteral("123456"));
    // Eight digits are read with alpha first, so the leading ff is opacity and 123456 the colour.
    // Five digits fit no form and give an invalid colour.
    EXPECT_EQ(SettingsScreenModel::accentFromHex(QStringLiteral("#ff123456")), QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(SettingsScreenModel::accentFromHex(QStringLiteral("12345")).isValid());
}

TEST_F(SettingsScreenModelTest, TheThemeCyclesAndTheFrameFollowsOnceItSettled) {
    EXPECT_EQ(screen.themeModeName(), QStringLiteral("System"));
    screen.cycleThemeMode();
    EXPECT_EQ(settings.state().themeMode, ThemeMode::dark);
    screen.cycleThemeMode();
    EXPECT_EQ(settings.state().themeMode, ThemeMode::light);
    EXPECT_EQ(screen.themeModeName(), QStringLiteral("Light"));
    // An unknown name leaves the mode as it was instead of falling back to the system one.
    screen.setThemeMode(QStringLiteral("sepia"));
    EXPECT_EQ(settings.state().themeMode, ThemeMode::light);
    // Two quick changes set the frame once, from the theme in effect after the last one.
    ASSERT_TRUE(waitUntil([&] { return services.calls.contains(QStringLiteral("applyThemeBrightness")); }));
    // One call has been seen; the extra wait gives a second one time to arrive, or the count below
    // would prove little.
    QTest::qWait(700);
    EXPECT_EQ(services.calls.count(QStringLiteral("applyThemeBrightness")), 1);
}

TEST_F(SettingsScreenModelTest, SwitchesStoreTheirSettingAndRefusedFirewallChangesAreShown) {
    screen.setSwitch(QStringLiteral("blockUnpaired"), true);
    screen.setSwitch(QStringLiteral("closeToTray"), false);
    // An unknown name is passed over without harming the two real switches set before it.
    screen.setSwitch(QStringLiteral("noSuchSetting"), true);
    EXPECT_TRUE(settings.state().blockUnpaired);
    EXPECT_FALSE(settings.state().closeToTray);
    EXPECT_EQ(persistence.preferences().getBool(PreferenceKeys::blockUnpaired), true);

    screen.updateFirewallRules(QStringLiteral("50000"), QStringLiteral("224.0.0.192:5000"));
    ASSERT_TRUE(waitUntil([&] { return !screen.firewallBusy(); }));
    EXPECT_TRUE(errors.isEmpty());
    services.firewallRefusal = QStringLiteral("NOT_AUTHORIZED");
    // The calls are not cleared before this second request, so index 0 below still holds the first
    // one.
    screen.updateFirewallRules(QStringLiteral("50000"), QString());
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(lastError().startsWith(QStringLiteral("Could not update the firewall rules: ")));
    // The refusal's own code stays in the message after the general text.
    EXPECT_TRUE(lastError().contains(QStringLiteral("NOT_AUTHORIZED")));
    EXPECT_EQ(services.calls.value(0), QStringLiteral("addFirewallRules 50000 224.0.0.192:5000"));
    // Nothing is stored by the firewall link.
    EXPECT_EQ(settings.state().port, 41291);
}

} // namespace
