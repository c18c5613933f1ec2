#pragma once

#include "core/wire/EnumNames.h"

// The five tabs of the home shell, in their order on screen.
enum class HomeTab { webcam, records, devices, settings, about };

template <> struct EnumNames<HomeTab> {
    static constexpr std::array<const char*, 5> names{"webcam", "records", "devices", "settings", "about"};
};

inline constexpr int homeTabCount = 5;
