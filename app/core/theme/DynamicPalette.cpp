/*
 * Yields no palette at once, without waiting for anything.
 */
#include "core/theme/DynamicPalette.h"

QCoro::Task<std::optional<DynamicPalette>> loadDynamicPalette() {
    co_return std::nullopt;
}
