/*
 * Checks that an ActiveTheme takes its darkness and accent from the stored settings first and from
 * the desktop or platform second, and that it follows later changes to them. The fixture backs the
 * settings with a preferences file in a temporary directory. Each test sets the platform palette
 * before it builds a theme over the settings and a palette notifier; two of them then count the
 * theme's changed signals with a spy. The desktop scheme and the application palette belong to the
 * whole process, so they are reset after each test.
 */
#include "core/theme/ActiveTheme.h"

#include "core/PreferencesStore.h"
#include "core/theme/WindowBrightness.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ActiveThemeTest : public ::testing::Test {
protected:
    void TearDown() override {
        setDesktopColorScheme(std::nullopt);
        QGuiApplication::setPalette(QPalette());
    }

    // The order of the members matters: persistence opens its file under dir, and settings is
    // built on persistence. Destruction runs the other way, so the directory goes last.
    QTemporaryDir dir;
    PersistenceService persistence{PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
                                   QString(), QString(), LocaleControl{}};
    SettingsNotifier settings{persistence};
};

void usePlatformPalette(bool dark) {
    QPalette palette;
    // Window and text take opposite extremes, so the palette reads as clearly light or dark
    // whichever of the two is looked at.
    palette.setColor(QPalette::Window, dark ? Qt::black : Qt::white);
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    QGuiApplication::setPalette(palette);
}

TEST_F(ActiveThemeTest, ModeAndColoursPickTheTheme) {
    const QColor chosen(0xff, 0x57, 0x22);
    const QColor system(0x00, 0x96, 0x88);
    struct Case {
        ThemeMode mode;
        bool platformDark;
        std::optional<QColor> primaryColor;
        std::optional<DynamicPalette> palette;
        bool dark;
        QColor accent;
    };
    const QColor fallback = QColor::fromRgba(defaultAccentColor);
    for (const Case& c : {
             // The first two rows set the platform against the mode: light on a dark platform must
             // stay light. In the last row both colours are there and the chosen one wins over the
             // palette's.
             Case{ThemeMode::light, true, std::nullopt, std::nullopt, false, fallback},
             Case{ThemeMode::dark, false, std::nullopt, std::nullopt, true, fallback},
             Case{ThemeMode::system, true, std::nullopt, std::nullopt, true, fallback},
             Case{ThemeMode::system, false, std::nullopt, std::nullopt, false, fallback},
             Case{ThemeMode::dark, false, std::nullopt, DynamicPalette{system}, true, system},
             Case{ThemeMode::light, false, chosen, DynamicPalette{system}, false, chosen},
         }) {
        usePlatformPalette(c.platformDark);
        settings.setThemeMode(c.mode);
        settings.setPrimaryColor(c.primaryColor);
        // The notifier and the theme are built anew for each row, after the settings are in place,
        // so this covers the state at construction and not the reaction to signals.
        DynamicPaletteNotifier palette(c.palette);
        const ActiveTheme theme(settings, palette);
        EXPECT_EQ(theme.dark(), c.dark) << enumName(c.mode).toStdString();
        EXPECT_EQ(theme.accent(), c.accent) << enumName(c.mode).toStdString();
    }
}

TEST_F(ActiveThemeTest, FollowsOnlyTheThemeSettingsAndThePlatform) {
    usePlatformPalette(false);
    DynamicPaletteNotifier palette;
    ActiveTheme theme(settings, palette);
    QSignalSpy spy(&theme, &ActiveTheme::changed);

    // The device name goes through the same notifier as the theme settings, yet it must not make
    // the theme signal a change.
    settings.setDeviceName(QStringLiteral("Desk"));
    EXPECT_EQ(spy.count(), 0);

    settings.setThemeMode(ThemeMode::dark);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(theme.dark());

    settings.setPrimaryColor(QColor(Qt::red));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(theme.accent(), QColor(Qt::red));

    // A dark platform changes nothing while the mode says dark; following the system it does.
    settings.setThemeMode(ThemeMode::system);
    // The platform palette is still the light one set at the start, so leaving dark mode turns the
    // theme light.
    EXPECT_FALSE(theme.dark());
    usePlatformPalette(true);
    EXPECT_TRUE(theme.dark());
    usePlatformPalette(false);
    EXPECT_FALSE(theme.dark());
}

// What the desktop states while the program runs: its colour scheme for a theme that follows the
// system, its accent colour while none is stored.
TEST_F(ActiveThemeTest, FollowsTheDesktopsSchemeAndAccentWhileItRuns) {
    usePlatformPalette(false);
    DynamicPaletteNotifier palette;
    settings.setThemeMode(ThemeMode::system);
    ActiveTheme theme(settings, palette);
    QSignalSpy spy(&theme, &ActiveTheme::changed);
    const QColor desktop(0x00, 0x96, 0x88);

    setDesktopColorScheme(Brightness::dark);
    EXPECT_TRUE(theme.dark());
    palette.setPalette(DynamicPalette{desktop});
    EXPECT_EQ(theme.accent(), desktop);
    // One signal for the scheme and one for the accent.
    EXPECT_EQ(spy.count(), 2);

    // A stored colour and a chosen mode decide over the desktop's.
    settings.setPrimaryColor(QColor(Qt::red));
    settings.setThemeMode(ThemeMode::light);
    // The two settings above signal changes of their own; clearing here leaves only what the
    // desktop causes.
    spy.clear();
    palette.setPalette(DynamicPalette{QColor(Qt::blue)});
    setDesktopColorScheme(Brightness::light);
    setDesktopColorScheme(Brightness::dark);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.accent(), QColor(Qt::red));

    // No statement any more: the platform's palette says light.
    settings.setThemeMode(ThemeMode::system);
    setDesktopColorScheme(std::nullopt);
    EXPECT_FALSE(theme.dark());
}

} // namespace
