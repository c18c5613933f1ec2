#pragma once

#include "core/PreferencesStore.h"
#include "core/SettingsNotifier.h"
#include "i18n/Translations.h"
#include "support/TestSupport.h"
#include "ui/live/FakeLiveServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The live screens' models over real settings in a temporary folder and fake services; texts in
// English.
class LiveScreenFixture : public ::testing::Test {
protected:
    void SetUp() override { awaitTask(applyGivenLocale(AppLocale::en)); }

    // A record of the store with that status; a complete one has its media file.
    static RecordEntry record(const QString& id, RecordKind kind, RecordStatus status) {
        RecordEntry entry;
        entry.id = id;
        entry.kind = kind;
        entry.status = status;
        if (status == RecordStatus::complete)
            entry.mediaFileName = id + QStringLiteral(".mp4");
        return entry;
    }

    QTemporaryDir dir;
    PersistenceService persistence{PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
                                   QString(), QString(), LocaleControl{}};
    SettingsNotifier settings{persistence};
    FakeLiveServices services;
};
