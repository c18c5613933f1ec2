#pragma once

#include "core/Container.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <optional>

// The colours the system offers the application; only the primary colour is used.
struct DynamicPalette {
    QColor primary;

    bool operator==(const DynamicPalette&) const = default;
};

// The system's palette or accent colour, or nothing when the system offers none. Qt 6.4 has no
// way to ask the desktop for an accent colour or palette, so on this platform the answer is
// always nothing and the default accent decides.
QCoro::Task<std::optional<DynamicPalette>> loadDynamicPalette();

// Set at start-up with the result of loadDynamicPalette(); reading it otherwise fails.
inline const Provider<std::optional<DynamicPalette>> dynamicPaletteProvider =
    requiredProvider<std::optional<DynamicPalette>>("dynamicPaletteProvider");
