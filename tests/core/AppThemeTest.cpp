#include "core/theme/AppTheme.h"

#include "core/theme/WindowBrightness.h"

#include <QGuiApplication>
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
    EXPECT_NO_THROW(QCoro::waitFor(syncWindowBrightness(window)));
}

} // namespace
