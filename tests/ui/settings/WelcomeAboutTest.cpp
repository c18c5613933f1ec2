/*
 * Tests the welcome tour's completion flag, which must outlive the program run, and the texts and
 * icon choice of the about page. The first test writes a real preferences file and opens it twice;
 * the second drives the model with a clock it controls.
 */
#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "support/TestSupport.h"
#include "ui/settings/AboutModel.h"
#include "ui/settings/WelcomeModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(WelcomeModelTest, TheTourEndsOnceAndIsNotShownAgain) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.json"));
    {
        // The inner block destroys this service before the file is opened again, so the second one
        // can learn of the finished tour only from disk.
        PersistenceService persistence{PreferencesStore::open(file), QString(), QString(), LocaleControl{}};
        SettingsNotifier settings{persistence};
        WelcomeModel welcome{persistence, settings};
        ASSERT_TRUE(welcome.pending());
        QSignalSpy pending(&welcome, &WelcomeModel::pendingChanged);
        welcome.finish();
        // Finishing twice is allowed: the second call changes nothing and sends no further signal.
        welcome.finish();
        EXPECT_FALSE(welcome.pending());
        EXPECT_EQ(pending.count(), 1);
        EXPECT_EQ(persistence.preferences().getBool(PreferenceKeys::welcomeCompleted), true);
    }
    PersistenceService again{PreferencesStore::open(file), QString(), QString(), LocaleControl{}};
    SettingsNotifier settings{again};
    EXPECT_FALSE(WelcomeModel(again, settings).pending());
}

TEST(AboutModelTest, TheYearFollowsTheClockAndTheIconThePixelRatio) {
    QDate today(2026, 12, 31);
    // The clock holds today by reference, so assigning a new date is enough to move the year.
    AboutModel about(QStringLiteral("1.2.3"), [&today] { return today; });
    EXPECT_EQ(about.copyrightLine(), QStringLiteral("© 2026 Vistaro"));
    today = QDate(2027, 1, 1);
    EXPECT_EQ(about.copyrightLine(), QStringLiteral("© 2027 Vistaro"));
    EXPECT_TRUE(AboutModel::appIconFor(1.0).endsWith(QStringLiteral("app_icon-256.png")));
    // The sizes fit 256 times the ratio, taken up to the next image: 1.5 gives 384 and so 512, and
    // 3.0 gives 768 and so 1024.
    EXPECT_TRUE(AboutModel::appIconFor(1.5).endsWith(QStringLiteral("app_icon-512.png")));
    EXPECT_TRUE(AboutModel::appIconFor(2.0).endsWith(QStringLiteral("app_icon-512.png")));
    EXPECT_TRUE(AboutModel::appIconFor(3.0).endsWith(QStringLiteral("app_icon-1024.png")));
    // Every shipped library names its licence; the icon set is among them.
    QStringList names;
    for (const QVariant& library : about.libraries()) {
        EXPECT_FALSE(library.toMap().value(QStringLiteral("licence")).toString().isEmpty());
        names.append(library.toMap().value(QStringLiteral("name")).toString());
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Material Icons"))) << names.join(u',').toStdString();
}

} // namespace
