/*
 * Checks the language catalogue and the two ways from a tag to a language. The exact lookup for
 * stored tags answers nothing for a spelling the catalogue does not hold, while the tolerant match
 * for system tags falls back to English. The match over a preference list must tell a real English
 * entry from that fallback. Most cases sit in tables, and a failing one prints its tag or list.
 */
#include "i18n/LocaleMatcher.h"

#include "i18n/AppLocale.h"

#include <gtest/gtest.h>

TEST(AppLocale, CatalogueOrderTagsAndLabels) {
    QStringList tags;
    for (const AppLocale locale : allAppLocales()) {
        tags.append(languageTag(locale));
    }
    EXPECT_EQ(tags.join(u' '),
              QStringLiteral("en ar cs de el es fi fr id it ja ko nl pl pt ro ru sv tr uk zh-Hans zh-Hant"));
    EXPECT_EQ(twoLetterLabel(AppLocale::zhHant), QStringLiteral("ZH"));
    EXPECT_EQ(appLocaleName(AppLocale::zhHans), QStringLiteral("AppLocale.zhHans"));
    EXPECT_EQ(toUiLocale(AppLocale::zhHant).script(), QLocale::TraditionalHanScript);
    EXPECT_EQ(toUiLocale(AppLocale::de).language(), QLocale::German);
}

// The catalogue holds 22 languages, so these 14 leave 8 that are built in: en, cs, de, es, fr, it,
// ru and sv.
TEST(AppLocale, TheLanguagesNotBuiltInAreTheFourteenOfTheFolderInCatalogueOrder) {
    QStringList tags;
    for (const AppLocale locale : localesNotBuiltIn()) {
        tags.append(languageTag(locale));
    }
    EXPECT_EQ(tags.join(u' '), QStringLiteral("ar el fi id ja ko nl pl pt ro tr uk zh-Hans zh-Hant"));
}

TEST(AppLocale, EveryStoredTagGivesItsOwnLanguage) {
    for (const AppLocale locale : allAppLocales()) {
        EXPECT_EQ(matchLanguageTag(languageTag(locale)), locale) << languageTag(locale).toStdString();
    }
}

TEST(AppLocale, StoredTagReadBackExactly) {
    // The lookup neither trims nor folds case, so " de", "DE" and "zh-hant" give nullopt, and it
    // does not shorten "de-AT" to "de".
    const struct {
        const char* tag;
        std::optional<AppLocale> expected;
    } cases[] = {
        {"en", AppLocale::en},   {"zh-Hans", AppLocale::zhHans}, {"zh-Hant", AppLocale::zhHant},
        {"uk", AppLocale::uk},   {"zh-hant", std::nullopt},      {"zh", std::nullopt},
        {"de-AT", std::nullopt}, {"DE", std::nullopt},           {" de", std::nullopt},
        {"", std::nullopt},      {"xx", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appLocaleForTag(QString::fromLatin1(c.tag)), c.expected) << c.tag;
    }
}

TEST(LocaleMatcher, TagToLanguage) {
    // A region does not choose the script: "zh-TW" gives zhHans, while "zh-Hant-TW" gives zhHant.
    // The old codes "in" and "mo" lead to id and ro. An empty subtag spoils the whole tag, so
    // "de--AT" gives English, not German.
    const struct {
        const char* tag;
        AppLocale expected;
    } cases[] = {
        {"de", AppLocale::de},          {"de-AT", AppLocale::de},       {"de_AT", AppLocale::de},
        {"fr-CA", AppLocale::fr},       {"pt-BR", AppLocale::pt},       {"pt-PT", AppLocale::pt},
        {"zh", AppLocale::zhHans},      {"zh-CN", AppLocale::zhHans},   {"zh-TW", AppLocale::zhHans},
        {"zh-HK", AppLocale::zhHans},   {"zh-Hans", AppLocale::zhHans}, {"zh-Hans-CN", AppLocale::zhHans},
        {"zh-Hant", AppLocale::zhHant}, {"zh-hant", AppLocale::zhHant}, {"zh-Hant-TW", AppLocale::zhHant},
        {"sr-Latn", AppLocale::en},     {"in-ID", AppLocale::id},       {"mo", AppLocale::ro},
        {"en-GB", AppLocale::en},       {"xx", AppLocale::en},          {"", AppLocale::en},
        {"C", AppLocale::en},           {"12", AppLocale::en},          {"de--AT", AppLocale::en},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchLanguageTag(QString::fromLatin1(c.tag)), c.expected) << c.tag;
    }
}

TEST(LocaleMatcher, SystemLanguagesTakeTheFirstRealMatch) {
    // An unknown tag is passed over, not taken as English: {"xx", "de-AT"} gives de. A real
    // English entry ends the search, so {"en-US", "de-DE"} stays en.
    const struct {
        QStringList preferred;
        AppLocale expected;
    } cases[] = {
        {{"fr-CA", "en-US"}, AppLocale::fr},
        {{"xx", "de-AT"}, AppLocale::de},
        {{"en-GB"}, AppLocale::en},
        {{"en-US", "de-DE"}, AppLocale::en},
        {{"he-IL", "iw", "pt-BR"}, AppLocale::pt},
        {{"zh-TW"}, AppLocale::zhHans},
        {{"zh-Hant-TW", "en"}, AppLocale::zhHant},
        {{"C"}, AppLocale::en},
        {{}, AppLocale::en},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchPreferredLanguages(c.preferred), c.expected) << c.preferred.join(u',').toStdString();
    }
}
