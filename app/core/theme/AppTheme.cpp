/*
 * Picks one seed by precedence and derives the colour roles from it. Equal inputs give equal
 * themes, which lets ActiveTheme::update() stay silent when nothing differs.
 */
#include "core/theme/AppTheme.h"

QColor seedColor(const std::optional<QColor>& primaryColor, const std::optional<DynamicPalette>& palette) {
    if (primaryColor)
        return *primaryColor;
    if (palette)
        return palette->primary;
    return QColor::fromRgba(defaultAccentColor);
}

AppTheme buildAppTheme(Brightness brightness, const std::optional<QColor>& primaryColor,
                       const std::optional<DynamicPalette>& palette) {
    const QColor seed = seedColor(primaryColor, palette);
    return AppTheme{brightness, seed, tonalScheme(seed, brightness)};
}
