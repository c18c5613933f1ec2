/*
 * Checks how a theme's seed colour and brightness are chosen and how a brightness reaches a
 * window's frame. The frame check needs an X server, so one test starts a second run on a private
 * Xvfb, filtered to AppThemeOnServer, and judges it by exit code and output. The launching test
 * skips itself inside that run, which keeps it from starting another, and the filtered test skips
 * itself outside it.
 */
#include "core/theme/AppTheme.h"

#include "core/theme/WindowBrightness.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(AppThemeTest, TheSeedIsTheChosenColourThenThePaletteThenTheDefault) {
    const QColor chosen = QColor::fromRgba(0xff112233);
    const DynamicPalette palette{QColor::fromRgba(0xff445566)};
    const struct {
        std::optional<QColor> primary;
        std::optional<DynamicPalette> palette;
        QRgb seed;
    } cases[] = {
        {chosen, palette, 0xff112233},
        {std::nullopt, palette, 0xff445566},
        {std::nullopt, std::nullopt, 0xff546e7a},
        {chosen, std::nullopt, 0xff112233},
    };
    for (const auto& item : cases) {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            // The accent must be the seed unchanged in both brightnesses: with 0xff112233 chosen
            // and 0xff445566 in the palette it is 0xff112233, light or dark.
            const AppTheme theme = buildAppTheme(brightness, item.primary, item.palette);
            EXPECT_EQ(theme.accent.rgba(), item.seed);
            EXPECT_EQ(theme.dark(), brightness == Brightness::dark);
        }
    }
}

TEST(AppThemeTest, FrameBrightnessIsLeftAloneWhereThePlatformDrawsNoFrame) {
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "runs without a window system";
    QWindow window;
    EXPECT_NO_THROW(setWindowBrightness(window, Brightness::dark));
    EXPECT_NO_THROW(awaitTask(syncWindowBrightness(window)));
}

} // namespace

// The frame checks need a real X server: they run again on a private Xvfb (rerunOnXvfb).
TEST(AppThemeTest, TheDesktopsStatedSchemeDecidesOverThePalette) {
    // Read before anything is stated, because the palette's answer depends on where the test runs;
    // the last check compares against it.
    const Brightness fromPalette = platformBrightness();
    for (const Brightness stated : {Brightness::dark, Brightness::light}) {
        setDesktopColorScheme(stated);
        EXPECT_EQ(platformBrightness(), stated);
        EXPECT_EQ(brightnessOf(ThemeMode::system), stated);
        // An explicit mode ignores the statement: light stays light while the desktop says dark.
        EXPECT_EQ(brightnessOf(ThemeMode::light), Brightness::light);
    }
    setDesktopColorScheme(std::nullopt);
    EXPECT_EQ(platformBrightness(), fromPalette);
}

TEST(AppThemeTest, RunsTheFrameChecksOnARealServer) {
    if (isXvfbChild())
        GTEST_SKIP() << "inner run";
    const std::optional<XvfbRun> run =
        rerunOnXvfb(QStringLiteral("AppThemeOnServer.*"), QStringLiteral("800x600x24"));
    if (!run)
        GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    // The exit code is not enough, since a run whose filter matches nothing or whose test is
    // skipped also ends with 0. A second test under AppThemeOnServer would change this count.
    EXPECT_TRUE(run->output.contains("[  PASSED  ] 1 test")) << run->output.toStdString();
}

TEST(AppThemeOnServer, TheFrameTakesTheAskedBrightness) {
    if (!onXvfbChild())
        GTEST_SKIP() << "needs the X server of the outer test";
    QWindow window;
    // Creates the native window without showing it, so there is a frame to mark.
    window.create();
    setWindowBrightness(window, Brightness::dark);
    EXPECT_EQ(windowThemeVariant(window), QByteArray("dark"));
    awaitTask(applyThemeBrightness(window, Brightness::light));
    EXPECT_EQ(windowThemeVariant(window), QByteArray("light"));
    awaitTask(syncWindowBrightness(window));
    EXPECT_EQ(windowThemeVariant(window), enumName(platformBrightness()).toLatin1());
}
