.pragma library

// The roles of the colour scheme the kit paints with, from the Material style's colours of a view
// (its theme, accent, background and foreground). The style of this toolkit has no error or
// container roles, so those follow the usual Material values for the brightness.
function schemeOf(dark, accent, background, foreground) {
    const secondary = Qt.hsla(accent.hslHue < 0 ? 0 : accent.hslHue, accent.hslSaturation * 0.35,
                              accent.hslLightness, 1);
    return {
        dark: dark,
        primary: accent,
        onPrimary: readableOn(accent),
        primaryContainer: Qt.tint(background, Qt.rgba(accent.r, accent.g, accent.b, dark ? 0.30 : 0.18)),
        onPrimaryContainer: foreground,
        secondary: secondary,
        onSecondary: readableOn(secondary),
        secondaryContainer: Qt.tint(background, Qt.rgba(secondary.r, secondary.g, secondary.b,
                                                        dark ? 0.30 : 0.18)),
        onSecondaryContainer: foreground,
        surface: background,
        onSurface: foreground,
        error: dark ? "#f2b8b5" : "#b3261e",
        onError: dark ? "#601410" : "#ffffff",
        errorContainer: dark ? "#8c1d18" : "#f9dedc",
        onErrorContainer: dark ? "#f9dedc" : "#410e0b"
    };
}

// Black or white, whichever reads better on `color`.
function readableOn(color) {
    const luminance = 0.2126 * color.r + 0.7152 * color.g + 0.0722 * color.b;
    return luminance > 0.55 ? "#000000" : "#ffffff";
}

// The colours of the tonal buttons of the welcome and about screens: the primary container in a
// light theme, the secondary container in a dark one, where a primary tint would glare.
function tonalButtonColors(scheme) {
    return scheme.dark
        ? { background: scheme.secondaryContainer, foreground: scheme.onSecondaryContainer }
        : { background: scheme.primaryContainer, foreground: scheme.onPrimaryContainer };
}
