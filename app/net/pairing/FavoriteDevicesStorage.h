#pragma once

#include <QStringList>
#include <functional>
#include <optional>

class PreferencesStore;

// Where the list of paired devices lives: one JSON text per entry, in list order.
struct FavoriteDevicesStorage {
    std::function<std::optional<QStringList>()> load;
    // Throws when the list cannot be written.
    std::function<void(const QStringList&)> store;

    // The preference "devices" (the store must outlive the storage).
    static FavoriteDevicesStorage inPreferences(PreferencesStore& preferences);
};
