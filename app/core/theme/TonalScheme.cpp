/*
 * Turns one seed colour into the full set of roles. The seed goes from sRGB through linear light
 * and XYZ to CIELAB, where its hue and chroma are read; a palette then holds these two and runs
 * the conversion backwards for each lightness asked of it. As lightness largely decides contrast,
 * tonalScheme() just pairs tones and need not look at the hue.
 */
#include "core/theme/TonalScheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using Vec3 = std::array<double, 3>;

// D65 white of CIELAB.
constexpr Vec3 white{0.95047, 1.0, 1.08883};

// Undoes the sRGB transfer curve, because the matrix sums and luminance hold only for linear
// light: a channel of 0.5 is about 0.214 linear.
double linearOf(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double gammaOf(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// The straight branch avoids the cube root's infinite slope at 0. Both branches meet at e: the
// root is 6/29, and (8 + 16) / 116 is the same.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInverse(double f) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = f * f * f;
    // The bound e belongs to t, so it is the cube that is compared, not f.
    return cube > e ? cube : (116.0 * f - 16.0) / k;
}

Vec3 labOf(const QColor& color) {
    const double r = linearOf(color.redF());
    const double g = linearOf(color.greenF());
    const double b = linearOf(color.blueF());
    // Each row adds up to the matching coordinate of white, so a grey gives fx, fy and fz nearly
    // equal, and a and b near 0.
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / white[0]);
    const double fy = labF(y / white[1]);
    const double fz = labF(z / white[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The linear sRGB channels of a CIELAB colour; outside 0..1 when sRGB cannot show it.
Vec3 linearRgbOf(double lightness, double a, double b) {
    const double fy = (lightness + 16.0) / 116.0;
    const double x = labFInverse(fy + a / 500.0) * white[0];
    const double y = labFInverse(fy) * white[1];
    const double z = labFInverse(fy - b / 200.0) * white[2];
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const Vec3& rgb) {
    constexpr double slack = 1e-9;
    return std::ranges::all_of(rgb, [](double c) { return c >= -slack && c <= 1.0 + slack; });
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

double relativeLuminance(const QColor& color) {
    return 0.2126 * linearOf(color.redF()) + 0.7152 * linearOf(color.greenF()) +
           0.0722 * linearOf(color.blueF());
}

} // namespace

// Adding 360 first brings the negative angles of atan2 into range: -30 becomes 330. This works for
// hues down to -360.
TonalPalette::TonalPalette(double hue, double chroma)
    : hue_(std::fmod(hue + 360.0, 360.0))
    , chroma_(std::max(0.0, chroma)) {}

// For a grey the chroma is about 0 and the hue carries no meaning.
TonalPalette TonalPalette::of(const QColor& color) {
    const Vec3 lab = labOf(color.toRgb());
    return TonalPalette(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi, std::hypot(lab[1], lab[2]));
}

QColor TonalPalette::tone(double tone) const {
    const double lightness = std::clamp(tone, 0.0, 100.0);
    const double cosHue = std::cos(radians(hue_));
    const double sinHue = std::sin(radians(hue_));
    const auto rgbAt = [&](double chroma) {
        return linearRgbOf(lightness, chroma * cosHue, chroma * sinHue);
    };
    // The most colourful form of this tone that sRGB can show, found by halving the interval.
    double low = 0.0;
    double high = chroma_;
    if (!inGamut(rgbAt(high))) {
        // Each step keeps low at a chroma that fits and high at one that does not. After 24
        // halvings a chroma of 84 is settled to about 0.000005.
        for (int step = 0; step < 24; ++step) {
            const double middle = (low + high) / 2.0;
            (inGamut(rgbAt(middle)) ? low : high) = middle;
        }
        // The last chroma that fitted, or 0 if none did, which gives a grey of the same lightness.
        high = low;
    }
    const Vec3 rgb = rgbAt(high);
    const auto channel = [](double linear) {
        return std::clamp(gammaOf(std::clamp(linear, 0.0, 1.0)), 0.0, 1.0);
    };
    return QColor::fromRgbF(float(channel(rgb[0])), float(channel(rgb[1])), float(channel(rgb[2])));
}

ColorRoles tonalScheme(const QColor& seed, Brightness brightness) {
    const TonalPalette key = TonalPalette::of(seed);
    // A greyish seed still gives a primary with some colour; the other palettes are set by hue alone.
    const TonalPalette primary(key.hue(), std::max(key.chroma(), 48.0));
    const TonalPalette secondary(key.hue(), 16.0);
    // The sum may pass 360; the constructor wraps it, so 330 turns into 30.
    const TonalPalette tertiary(key.hue() + 60.0, 24.0);
    const TonalPalette neutral(key.hue(), 4.0);
    const TonalPalette neutralVariant(key.hue(), 8.0);
    // Fixed hue and chroma, so the error colours do not follow the accent.
    const TonalPalette error(40.0, 84.0);

    const bool dark = brightness == Brightness::dark;
    // The tone of a role: its light form and its dark form.
    const auto pick = [dark](const TonalPalette& palette, double light, double darkTone) {
        return palette.tone(dark ? darkTone : light);
    };
    ColorRoles roles;
    // In these four accent groups a colour and its "on" partner stay at least 60 tones apart in
    // both themes. Tone 40 under tone 100 gives a contrast of about 6.5.
    roles.primary = pick(primary, 40, 80);
    roles.onPrimary = pick(primary, 100, 20);
    roles.primaryContainer = pick(primary, 90, 30);
    roles.onPrimaryContainer = pick(primary, 10, 90);
    roles.secondary = pick(secondary, 40, 80);
    roles.onSecondary = pick(secondary, 100, 20);
    roles.secondaryContainer = pick(secondary, 90, 30);
    roles.onSecondaryContainer = pick(secondary, 10, 90);
    roles.tertiary = pick(tertiary, 40, 80);
    roles.onTertiary = pick(tertiary, 100, 20);
    roles.tertiaryContainer = pick(tertiary, 90, 30);
    roles.onTertiaryContainer = pick(tertiary, 10, 90);
    roles.error = pick(error, 40, 80);
    roles.onError = pick(error, 100, 20);
    roles.errorContainer = pick(error, 90, 30);
    roles.onErrorContainer = pick(error, 10, 90);
    roles.surface = pick(neutral, 98, 6);
    roles.onSurface = pick(neutral, 10, 90);
    roles.surfaceVariant = pick(neutralVariant, 90, 30);
    roles.onSurfaceVariant = pick(neutralVariant, 30, 80);
    // The containers step away from the surface: darker from 98 to 90 in the light theme, lighter
    // from 6 to 22 in the dark one.
    roles.surfaceContainerLow = pick(neutral, 96, 10);
    roles.surfaceContainer = pick(neutral, 94, 12);
    roles.surfaceContainerHigh = pick(neutral, 92, 17);
    roles.surfaceContainerHighest = pick(neutral, 90, 22);
    roles.outline = pick(neutralVariant, 50, 60);
    roles.outlineVariant = pick(neutralVariant, 80, 30);
    roles.inverseSurface = pick(neutral, 20, 90);
    roles.onInverseSurface = pick(neutral, 95, 20);
    roles.scrim = QColor(0, 0, 0);
    return roles;
}

// The order of the arguments does not matter, and alpha is ignored. White on black gives 1.05 /
// 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a.toRgb());
    const double lb = relativeLuminance(b.toRgb());
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
