/*
 * Runs the language page's model over real settings and real translation tables, with only the
 * services faked. A choice travels from the model into the stored preferences, switches the
 * process-wide texts and ends with the chosen signal, which the tests await before they look at
 * anything. Exports are checked by reading the written file back and comparing it with the shipped
 * table.
 */
#include "ui/settings/LanguageModel.h"

#include "core/PreferenceKeys.h"
#include "i18n/TextTable.h"
#include "ui/settings/SettingsFixture.h"

#include <QFile>
#include <QSignalSpy>

namespace {

class LanguageModelTest : public SettingsFixture {
protected:
    // The current language belongs to the whole process, so a test that leaves German or Arabic
    // behind would change the texts later tests expect.
    void TearDown() override { awaitTask(applyGivenLocale(AppLocale::en)); }

    // Built from the base class's members, which exist before it and outlive it. SetUp runs only
    // after construction, so the model is created before English is applied.
    LanguageModel languages{settings, services};
    QSignalSpy chosen{&languages, &LanguageModel::chosen};
};

TEST_F(LanguageModelTest, ChoosingALanguageStoresItSwitchesTheTextsAndTheTray) {
    EXPECT_EQ(languages.subtitle(), QStringLiteral("System"));
    EXPECT_EQ(languages.current(), QString());

    languages.choose(QStringLiteral("de"));
    // Choosing finishes later, not within the call, so the stored value, the texts and the tray
    // are read only after the signal.
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    EXPECT_EQ(persistence.preferences().getString(PreferenceKeys::locale), QStringLiteral("de"));
    EXPECT_EQ(currentAppLocale(), AppLocale::de);
    EXPECT_EQ(languages.subtitle(), QStringLiteral("Deutsch"));
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("initTray")});

    // The marked row again, or a tag of no language, changes nothing.
    languages.choose(QStringLiteral("de"));
    languages.choose(QStringLiteral("xx"));
    // Gives work queued by the two calls a chance to run; without it a wrongly sent signal could
    // arrive after the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen.count(), 1);

    // No tag means following the system: the key is removed from the preferences, not stored as an
    // empty text.
    languages.choose(QString());
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 2; }));
    EXPECT_FALSE(persistence.preferences().contains(PreferenceKeys::locale));
    EXPECT_TRUE(followsSystemLocale());
}

TEST_F(LanguageModelTest, EveryRowShowsItsOwnNameOnceTheTablesAreIn) {
    languages.loadNames();
    // The options are fetched anew on each attempt, because a list taken earlier would keep its
    // empty names.
    ASSERT_TRUE(waitUntil([&] {
        const QVariantList options = languages.options();
        return std::all_of(options.cbegin(), options.cend(), [](const QVariant& row) {
            return !row.toMap()[QStringLiteral("name")].toString().isEmpty();
        });
    }));
    const QVariantList options = languages.options();
    // The first row is the system choice, which leaves 22 for languages. A new language changes
    // this count and may shift the indexes below.
    ASSERT_EQ(options.size(), 23);
    EXPECT_EQ(options[0].toMap()[QStringLiteral("name")].toString(), QStringLiteral("System"));
    EXPECT_EQ(options[4].toMap()[QStringLiteral("name")].toString(), QStringLiteral("Deutsch"));
    EXPECT_EQ(options[11].toMap()[QStringLiteral("name")].toString(), QStringLiteral("日本語"));
}

TEST_F(LanguageModelTest, AnExportedFileLoadsBackAsTheSameTable) {
    // Each pair holds the stored setting and the tag expected in the file name. With nothing
    // stored the language follows the system, so the first case relies on that coming out as
    // English.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("en")},
        {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hans")},
        {QStringLiteral("ar"), QStringLiteral("ar")},
    };
    for (const auto& [stored, tag] : cases) {
        awaitTask(settings.setLocale(stored));
        EXPECT_EQ(languages.suggestedFileName(), QStringLiteral("Vistaro (%1).json").arg(tag));
        const QString target = dir.filePath(languages.suggestedFileName());
        ASSERT_TRUE(languages.exportTranslation(QUrl::fromLocalFile(target)));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const AppLocale locale = *appLocaleForTag(tag);
        QString error;
        // Both files go through the same parser for the same locale, so the comparison is about
        // texts and not about layout or key order in the JSON.
        const std::optional<TextTable> exported = TextTable::fromJson(file.readAll(), locale, &error);
        const std::optional<TextTable> shipped =
            TextTable::fromJson(*TranslationRegistry::instance().readLanguageFile(locale), locale, &error);
        ASSERT_TRUE(exported && shipped) << error.toStdString();
        // The count compares how many texts each table really has, before the loop compares them
        // key by key.
        EXPECT_EQ(exported->wordedCount(), shipped->wordedCount());
        for (const TextKeyInfo& key : allTextKeys())
            EXPECT_EQ(exported->value(key.key), shipped->value(key.key))
                << tag.toStdString() << key.path.data();
    }
}

TEST_F(LanguageModelTest, AFailedExportIsShownAndWritesNothing) {
    QSignalSpy errors(&languages, &LanguageModel::errorRaised);
    const QString target = dir.filePath(QStringLiteral("missing-folder/out.json"));
    EXPECT_FALSE(languages.exportTranslation(QUrl::fromLocalFile(target)));
    // A web address is no local file and has to fail like the missing folder does, each raising
    // one error.
    EXPECT_FALSE(languages.exportTranslation(QUrl(QStringLiteral("https://example.com/x.json"))));
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Could not save the translation file"));
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
