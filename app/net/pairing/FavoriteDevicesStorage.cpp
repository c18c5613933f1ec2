/*
 * Ties loading and saving to the same preference key, so what store writes is what load reads
 * back.
 */
#include "net/pairing/FavoriteDevicesStorage.h"

#include "core/PreferencesStore.h"

FavoriteDevicesStorage FavoriteDevicesStorage::inPreferences(PreferencesStore& preferences) {
    static const QString key = QStringLiteral("devices");
    return {[&preferences] { return preferences.getStringList(key); },
            [&preferences](const QStringList& texts) { preferences.setStringList(key, texts); }};
}
