/*
 * Tests the colours derived from a seed by their lightness, hue and contrast instead of by exact
 * values, apart from pure black and white at the ends of the tone range. TonalPalette gives a
 * colour for a tone from 0 to 100, and tonalScheme turns a seed and a brightness into named roles.
 * Three tests share one list of seeds; the hue test has its own, because grey, black and white
 * have no hue to keep.
 */
#include "core/theme/TonalScheme.h"

#include <gtest/gtest.h>

namespace {

// Seeds of every kind: the default accent, saturated primaries, a near-grey and the extremes.
const QRgb seeds[] = {0xff546e7a, 0xffff0000, 0xff00ff00, 0xff0000ff,
                      0xffffeb3b, 0xff808080, 0xff000000, 0xffffffff};

// Even a saturated seed ends in pure black at tone 0 and pure white at tone 100. In between, each
// tone is compared with the one 10 below it, and the slack of 1e-3 lets two neighbours be equally
// light.
TEST(TonalSchemeTest, ToneIsTheLightnessWhateverTheHue) {
    for (const QRgb seed : seeds) {
        const TonalPalette palette = TonalPalette::of(QColor::fromRgba(seed));
        EXPECT_EQ(palette.tone(0).rgb(), qRgb(0, 0, 0)) << std::hex << seed;
        EXPECT_EQ(palette.tone(100).rgb(), qRgb(255, 255, 255)) << std::hex << seed;
        // Higher tones are lighter, at every step.
        for (int tone = 10; tone <= 100; tone += 10)
            EXPECT_GT(palette.tone(tone).lightnessF(), palette.tone(tone - 10).lightnessF() - 1e-3)
                << std::hex << seed << " tone " << tone;
    }
}

TEST(TonalSchemeTest, ThePrimaryKeepsTheSeedsHue) {
    const struct {
        QRgb seed;
        int hue; // HSV hue of the seed, degrees
    } cases[] = {{0xffd32f2f, 0}, {0xff1976d2, 210}, {0xff388e3c, 123}, {0xff546e7a, 199}};
    for (const auto& item : cases) {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            const ColorRoles roles = tonalScheme(QColor::fromRgba(item.seed), brightness);
            const int hue = roles.primary.hsvHue();
            // Hue is a circle, so the shorter way round counts: a hue of 350 for a seed at 0 gives
            // min(350, 10) = 10, which is within the 20 degrees allowed.
            const int distance = std::min(std::abs(hue - item.hue), 360 - std::abs(hue - item.hue));
            EXPECT_LE(distance, 20) << std::hex << item.seed << " gave hue " << std::dec << hue;
        }
    }
}

TEST(TonalSchemeTest, EveryTextRoleReadsOnItsBackground) {
    for (const QRgb seed : seeds) {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            const ColorRoles r = tonalScheme(QColor::fromRgba(seed), brightness);
            const std::pair<QColor, QColor> pairs[] = {
                {r.primary, r.onPrimary},
                {r.primaryContainer, r.onPrimaryContainer},
                {r.secondaryContainer, r.onSecondaryContainer},
                {r.tertiaryContainer, r.onTertiaryContainer},
                {r.error, r.onError},
                {r.errorContainer, r.onErrorContainer},
                {r.surface, r.onSurface},
                {r.surfaceContainerHighest, r.onSurface},
                {r.surfaceVariant, r.onSurfaceVariant},
                {r.inverseSurface, r.onInverseSurface},
            };
            // 4.5 to 1 is the contrast that WCAG level AA asks of normal text. onSurface has to
            // reach it on two backgrounds, surface and surfaceContainerHighest.
            for (const auto& [background, foreground] : pairs)
                EXPECT_GE(contrastRatio(background, foreground), 4.5)
                    << std::hex << seed << (brightness == Brightness::dark ? " dark " : " light ")
                    << background.name().toStdString() << " / " << foreground.name().toStdString();
        }
    }
}

TEST(TonalSchemeTest, TheDarkSchemeHasDarkSurfacesAndTheLightOneLight) {
    for (const QRgb seed : seeds) {
        const ColorRoles light = tonalScheme(QColor::fromRgba(seed), Brightness::light);
        const ColorRoles dark = tonalScheme(QColor::fromRgba(seed), Brightness::dark);
        // The brightness decides, not the seed: a black seed still gives a light surface above
        // 0.9, and a white one a dark surface below 0.1.
        EXPECT_GT(light.surface.lightnessF(), 0.9);
        EXPECT_LT(dark.surface.lightnessF(), 0.1);
        // The error colour stays red with any seed.
        EXPECT_LT(std::min(light.error.hsvHue(), 360 - light.error.hsvHue()), 20);
    }
}

} // namespace
