#pragma once

#include "core/Container.h"
#include "core/Notifier.h"
#include "ui/devices/HomeTab.h"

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
