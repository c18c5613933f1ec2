#pragma once

#include "core/wire/EnumNames.h"

// Light or dark, of a theme, of the platform or of the window frame.
enum class Brightness { light, dark };

template <> struct EnumNames<Brightness> {
    static constexpr std::array<const char*, 2> names{"light", "dark"};
};
