/*
 * Drops an equal palette, empty against empty included, before publishing.
 */
#include "core/theme/DynamicPaletteNotifier.h"

void DynamicPaletteNotifier::setPalette(std::optional<DynamicPalette> palette) {
    if (palette != state())
        setState(std::move(palette));
}
