#pragma once

#include "core/theme/Brightness.h"
#include "core/theme/DynamicPalette.h"
#include "core/theme/TonalScheme.h"

#include <QColor>
#include <QObject>
#include <optional>

// One of the two themes of the window: its brightness, the accent (seed) colour that the controls
// take their colours from, and the colour roles of the screens derived from it.
struct AppTheme {
    Q_GADGET
    Q_PROPERTY(bool dark READ dark CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)

public:
    Brightness brightness = Brightness::light;
    QColor accent;
    ColorRoles colors;

    bool dark() const { return brightness == Brightness::dark; }
    bool operator==(const AppTheme&) const = default;
};

// The accent used when neither the user nor the system chose one.
inline constexpr QRgb defaultAccentColor = 0xff546e7a;

// The seed: the chosen primary colour, else the system palette's primary colour, else the default.
QColor seedColor(const std::optional<QColor>& primaryColor, const std::optional<DynamicPalette>& palette);

// The theme of one brightness from the chosen primary colour and the system palette.
AppTheme buildAppTheme(Brightness brightness, const std::optional<QColor>& primaryColor,
                       const std::optional<DynamicPalette>& palette);
