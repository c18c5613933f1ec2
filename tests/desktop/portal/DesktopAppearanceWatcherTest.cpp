/*
 * Drives a DesktopAppearanceWatcher with SettingChanged signals on a private session bus and
 * checks what reaches the program's theme. The fixture's portal connection plays the desktop, and
 * the tests that follow changes open a second connection for the watcher. An accent ends up in the
 * DynamicPaletteNotifier that the theme is built on, while the scheme shows in theme.dark().
 * Signals arrive asynchronously, so those tests first require watching() and then poll with
 * waitUntil.
 */
#include "desktop/portal/DesktopAppearanceWatcher.h"

#include "PortalValues.h"
#include "core/PreferencesStore.h"
#include "core/theme/ActiveTheme.h"
#include "core/theme/WindowBrightness.h"
#include "desktop/portal/PortalSettings.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A desktop's portal on a bus of the test's own, announcing changes of its settings, and the program's
// theme over a watcher of that bus.
class DesktopAppearanceWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.start())
            GTEST_SKIP() << "no dbus-daemon for a private bus";
        portal = bus.connect(QStringLiteral("portal"));
        ASSERT_TRUE(portal.registerService(PortalSettings::serviceName));
        // With no scheme preference the theme goes by the application palette, so a light one is
        // set here to keep the last step of the first test independent of the machine.
        QPalette light;
        light.setColor(QPalette::Window, Qt::white);
        light.setColor(QPalette::WindowText, Qt::black);
        QGuiApplication::setPalette(light);
        settings.setThemeMode(ThemeMode::system);
    }
    // The application palette is shared by the whole process and would carry over into later
    // tests. This also runs when SetUp skips.
    void TearDown() override {
        setDesktopColorScheme(std::nullopt);
        QGuiApplication::setPalette(QPalette());
    }

    // A failed ASSERT leaves only this helper; the calling test goes on.
    void announce(const QString& space, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(
            PortalSettings::objectPath, PortalSettings::interfaceName, QStringLiteral("SettingChanged"));
        // The QDBusVariant makes the third argument a D-Bus variant; a bare QVariant would be sent
        // as the type it holds.
        signal << space << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portal.send(signal));
    }
    void announce(const QString& key, const QVariant& value) {
        announce(PortalSettings::appearanceNamespace, key, value);
    }

    // The order of these members matters: persistence opens a file in dir, settings refers to
    // persistence, and theme to settings and palette. Destruction runs in reverse, so each
    // outlives its users.
    PrivateBus bus;
    QDBusConnection portal{QString()};
    QTemporaryDir dir;
    PersistenceService persistence{PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
                                   QString(), QString(), LocaleControl{}};
    SettingsNotifier settings{persistence};
    DynamicPaletteNotifier palette;
    ActiveTheme theme{settings, palette};
};

TEST_F(DesktopAppearanceWatcherTest, TheThemeFollowsTheDesktopsSchemeAndAccentAsTheyChange) {
    DesktopAppearanceWatcher watcher(palette, bus.connect(QStringLiteral("program")));
    ASSERT_TRUE(watcher.watching());
    const QColor fallback = QColor::fromRgba(defaultAccentColor);
    const QColor teal = QColor::fromRgbF(0.0f, 0.5f, 0.5f);
    struct Step {
        const char* what;
        const char* key;
        QVariant value;
        bool dark;
        QColor accent;
    };
    // The steps build on one another: each row changes one setting and expects the other to hold,
    // as teal stays when the scheme turns light. Components of -1 lie outside the colour range and
    // bring back the default accent.
    const Step steps[] = {
        {"dark scheme", "color-scheme", QVariant(1u), true, fallback},
        {"an accent colour", "accent-color", portalRgb(0.0, 0.5, 0.5), true, teal},
        {"light scheme", "color-scheme", QVariant(2u), false, teal},
        {"the accent unset", "accent-color", portalRgb(-1.0, -1.0, -1.0), false, fallback},
        {"dark again", "color-scheme", QVariant(1u), true, fallback},
        {"no preference: the palette's light", "color-scheme", QVariant(0u), false, fallback},
    };
    for (const Step& step : steps) {
        announce(QString::fromLatin1(step.key), step.value);
        EXPECT_TRUE(waitUntil([&] {
            return theme.dark() == step.dark && theme.accent().rgb() == step.accent.rgb();
        })) << step.what;
    }
    // Unsetting the accent emptied the notifier's state, and the scheme changes after it did not
    // fill it again.
    EXPECT_EQ(palette.state(), std::nullopt);
}

TEST_F(DesktopAppearanceWatcherTest, OtherSettingsAreNotRead) {
    DesktopAppearanceWatcher watcher(palette, bus.connect(QStringLiteral("program")));
    ASSERT_TRUE(watcher.watching());
    // The first signal has the right key in another namespace, the second another key in the right
    // one. Both carry 1, which as the appearance color-scheme would turn the theme dark.
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), QVariant(1u));
    announce(QStringLiteral("contrast"), QVariant(1u));
    // Signals arrive in the order sent: once the last has, the others were passed over.
    announce(QStringLiteral("accent-color"), portalRgb(1.0, 0.0, 0.0));
    ASSERT_TRUE(waitUntil([&] { return palette.state().has_value(); }));
    EXPECT_EQ(palette.state()->primary.rgb(), QColor(Qt::red).rgb());
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(platformBrightness(), Brightness::light);
}

// No connection of this name was opened, so the watcher gets a disconnected bus and must report
// that it is not watching.
TEST_F(DesktopAppearanceWatcherTest, WithoutABusNothingIsFollowed) {
    const DesktopAppearanceWatcher watcher(palette, QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_FALSE(watcher.watching());
}

} // namespace
