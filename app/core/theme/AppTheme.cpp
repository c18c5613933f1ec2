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
    return AppTheme{brightness, seedColor(primaryColor, palette)};
}
