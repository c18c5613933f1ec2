#pragma once

#include "core/Container.h"
#include "core/Notifier.h"
#include "core/theme/DynamicPalette.h"

#include <optional>

// The colours the desktop offers the theme now: read at start-up (desktop/portal/PortalSettings.h) and
// followed while the program runs (desktop/portal/DesktopAppearanceWatcher.h); nothing when it offers
// none.
class DynamicPaletteNotifier : public Notifier<std::optional<DynamicPalette>> {
public:
    using Notifier::Notifier;

    // Publishes the palette when it differs from the one held.
    void setPalette(std::optional<DynamicPalette> palette);
};

// Set at start-up; reading it otherwise fails.
inline const Provider<DynamicPaletteNotifier> dynamicPaletteProvider =
    requiredProvider<DynamicPaletteNotifier>("dynamicPaletteProvider");
