/*
 * Holds the shipped language files to the English one and pins down how the JSON reader treats
 * entries it cannot use. The first test walks the asset folder, derives each locale from the file
 * name and compares placeholders key by key with the English table. The second feeds a small
 * broken document to show that bad entries are dropped and reported while good ones survive.
 */
#include "i18n/Placeholders.h"
#include "i18n/TextTable.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Failures to open or parse are recorded here with the path, but the function still returns, so
// callers must assert the optional before using it.
std::optional<TextTable> readTable(const QString& path, AppLocale locale) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QString error;
    std::optional<TextTable> table = TextTable::fromJson(file.readAll(), locale, &error);
    EXPECT_TRUE(table) << path.toStdString() << ": " << error.toStdString();
    return table;
}

// Translations may reorder arguments to suit their grammar; sorting makes {2} before {1} equal to
// {1} before {2}.
QList<int> sortedPlaceholders(const QString& text) {
    QList<int> numbers = placeholderNumbers(text);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

// Every language file that ships is named by its language's tag, is read without leaving anything
// out, keeps the product name, and uses each argument of a text exactly as the English text does.
TEST(LanguageFiles, EveryShippedFileIsWhole) {
    const QDir folder(sourcePath(QStringLiteral("assets/i18n")));
    const std::optional<TextTable> english =
        readTable(folder.filePath(QStringLiteral("en.json")), AppLocale::en);
    ASSERT_TRUE(english);
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    // Without this, an empty or wrong folder would let the loop pass without checking anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        // The base name is the tag: `en.json` gives `en`.
        const std::optional<AppLocale> locale = appLocaleForTag(QFileInfo(name).completeBaseName());
        ASSERT_TRUE(locale) << name.toStdString() << " is not named by a language tag";
        const std::optional<TextTable> table = readTable(folder.filePath(name), *locale);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->problems(), QStringList()) << name.toStdString();
        EXPECT_EQ(table->value(TextKey::appName), QStringLiteral("Vistaro")) << name.toStdString();
        EXPECT_FALSE(table->value(TextKey::languageName).isEmpty()) << name.toStdString();
        for (const TextKeyInfo& info : allTextKeys()) {
            const QString& text = table->value(info.key);
            // A null text means the file has no usable wording for that key, which is allowed
            // here, so only texts that are present are compared with the English.
            if (!text.isNull()) {
                EXPECT_EQ(sortedPlaceholders(text), sortedPlaceholders(english->value(info.key)))
                    << name.toStdString() << " " << info.path.data();
            }
        }
    }
}

TEST(LanguageFiles, UnusableEntriesAreLeftOutAndNamed) {
    QString error;
    // Two entries are usable. The others are a number in place of a text, an unknown key, a
    // placeholder {2} where only one argument exists, and a list nested inside a list.
    const std::optional<TextTable> table = TextTable::fromJson(R"({
        "common": {"cancel": "Abbrechen", "open": 3, "nope": "x"},
        "notice": {"pairedWith": "Gekoppelt mit {2}"},
        "deviceTypeNames": ["Android", ["iOS"]]
    })",
                                                               AppLocale::de, &error);
    // Bad entries do not make the whole read fail; the table is still returned.
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->value(TextKey::commonCancel), QStringLiteral("Abbrechen"));
    // Items of a list are matched to keys by position, so index 0 is the Android name.
    EXPECT_EQ(table->value(TextKey::deviceTypeAndroid), QStringLiteral("Android"));
    EXPECT_TRUE(table->value(TextKey::commonOpen).isNull());
    EXPECT_TRUE(table->value(TextKey::noticePairedWith).isNull());
    // Only `common.cancel` and the first device type name count as worded.
    EXPECT_EQ(table->wordedCount(), 2);
    // Problems are expected in order of path, not of appearance: `common.nope` precedes
    // `common.open` although the document has them the other way round. The nested list is
    // reported by its inner item, index 0 within index 1.
    EXPECT_EQ(
        table->problems(),
        (QStringList{QStringLiteral("common.nope: unknown key"), QStringLiteral("common.open: not a text"),
                     QStringLiteral("deviceTypeNames.1.0: unknown key"),
                     QStringLiteral("notice.pairedWith: a placeholder beyond its 1 arguments")}));
}
