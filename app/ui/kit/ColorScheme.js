.pragma library

// The roles of the colour scheme the kit paints with. Primary, surface and their text colours are
// the Material style's colours of a view (its accent, background and foreground); the roles the style
// lacks (secondary, containers, error) are the program theme's tonal roles (`roles`, Theme.colors)
// when the view shows that theme, else derived from the accent for the brightness.
function schemeOf(dark, accent, background, foreground, roles) {
    const scheme = {
        dark: dark,
        primary: accent,
        onPrimary: readableOn(accent),
        surface: background,
        onSurface: foreground
    };
    if (roles) {
        for (const role of ["primaryContainer", "onPrimaryContainer", "secondary", "onSecondary",
                            "secondaryContainer", "onSecondaryContainer", "error", "onError",
                            "errorContainer", "onErrorContainer"])
            scheme[role] = roles[role];
        return scheme;
    }
    const secondary = Qt.hsla(accent.hslHue < 0 ? 0 : accent.hslHue, accent.hslSaturation * 0.35,
                              accent.hslLightness, 1);
    const tint = (color, alpha) => Qt.tint(background, Qt.rgba(color.r, color.g, color.b, alpha));
    scheme.primaryContainer = tint(accent, dark ? 0.30 : 0.18);
    scheme.onPrimaryContainer = foreground;
    scheme.secondary = secondary;
    scheme.onSecondary = readableOn(secondary);
    scheme.secondaryContainer = tint(secondary, dark ? 0.30 : 0.18);
    scheme.onSecondaryContainer = foreground;
    // Without the program's theme (the kit on its own), the usual Material error tones.
    scheme.error = dark ? "#f2b8b5" : "#b3261e";
    scheme.onError = dark ? "#601410" : "#ffffff";
    scheme.errorContainer = dark ? "#8c1d18" : "#f9dedc";
    scheme.onErrorContainer = dark ? "#f9dedc" : "#410e0b";
    return scheme;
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
