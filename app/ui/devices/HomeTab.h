#pragma once

#include "core/Container.h"
#include "core/Notifier.h"
#include "core/wire/EnumNames.h"

// The five tabs of the home shell, in their order on screen.
enum class HomeTab { webcam, records, devices, settings, about };

template <> struct EnumNames<HomeTab> {
    static constexpr std::array<const char*, 5> names{"webcam", "records", "devices", "settings", "about"};
};

inline constexpr int homeTabCount = 5;

// The tab the home shell shows, which other screens follow and may set.
class HomeTabNotifier : public Notifier<HomeTab> {
public:
    explicit HomeTabNotifier(QObject* parent = nullptr)
        : Notifier(HomeTab::webcam, parent) {}

    void setHomeTab(HomeTab tab) {
        if (tab != state())
            setState(tab);
    }
};

inline const Provider<HomeTabNotifier> homeTabProvider{
    "homeTabProvider", [](Container&) { return std::make_shared<HomeTabNotifier>(); }};
