#pragma once

#include "core/PreferencesStore.h"
#include "core/SettingsNotifier.h"
#include "i18n/Translations.h"
#include "support/TestSupport.h"
#include "ui/settings/FakeSettingsServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The settings screens' models over real settings in a temporary folder, whose language setting
// switches the real translations, and fake services; texts in English.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override { awaitTask(applyGivenLocale(AppLocale::en)); }

    QString preferencesPath() const { return dir.filePath(QStringLiteral("preferences.json")); }

    QTemporaryDir dir;
    PersistenceService persistence{PreferencesStore::open(preferencesPath()),
                                   dir.filePath(QStringLiteral("Records")), QString(),
                                   translationsLocaleControl()};
    SettingsNotifier settings{persistence};
    FakeSettingsServices services;
};
