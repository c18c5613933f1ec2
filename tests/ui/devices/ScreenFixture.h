#pragma once

#include "core/PreferencesStore.h"
#include "core/SettingsNotifier.h"
#include "i18n/Translations.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "support/TestSupport.h"
#include "ui/devices/FakeDeviceServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The screens' models over real settings in a temporary folder, a real paired-device list kept in
// memory and fake services; texts in English.
class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override { awaitTask(applyGivenLocale(AppLocale::en)); }

    QTemporaryDir dir;
    PersistenceService persistence{PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
                                   QString(), QString(), LocaleControl{}};
    SettingsNotifier settings{persistence};
    QStringList stored;
    FavoriteDevicesNotifier favorites{FavoriteDevicesStorage{
        [this] { return std::optional(stored); }, [this](const QStringList& texts) { stored = texts; }}};
    FakeDeviceServices services;
};
