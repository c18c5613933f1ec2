#pragma once

#include "core/wire/EnumNames.h"

// Which theme the window uses: the platform's brightness, or always light or always dark.
enum class ThemeMode { system, light, dark };

template <> struct EnumNames<ThemeMode> {
    static constexpr std::array<const char*, 3> names{"system", "light", "dark"};
};
