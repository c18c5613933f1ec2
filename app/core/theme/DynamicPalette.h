#pragma once

#include "core/Container.h"

#include <QColor>
#include <optional>

// The colours the system offers the application; only the primary colour is used.
struct DynamicPalette {
    QColor primary;

    bool operator==(const DynamicPalette&) const = default;
};

// Set at start-up with what the desktop offers (desktop/portal/PortalSettings.h); reading it otherwise
// fails.
inline const Provider<std::optional<DynamicPalette>> dynamicPaletteProvider =
    requiredProvider<std::optional<DynamicPalette>>("dynamicPaletteProvider");
