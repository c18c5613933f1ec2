/*
 * Verifies the English texts at three levels: the copy built into the program against the source
 * file, the parsed table against the list of text keys, and finished sentences as the registry
 * returns them. The table check covers completeness and placeholder numbering for every key, while
 * the sentences sample how arguments are filled in.
 */
#include "i18n/Placeholders.h"
#include "i18n/TextTable.h"
#include "i18n/TranslationRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened records a failure but still returns an empty array, so two
// unreadable files would compare equal yet the test would fail.
QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

} // namespace

TEST(EnglishTable, BuiltInCopyIsTheLanguageFile) {
    // Compared byte for byte, so even a change of whitespace in only one copy shows up.
    EXPECT_EQ(readAll(QStringLiteral(":/i18n/en.json")),
              readAll(sourcePath(QStringLiteral("assets/i18n/en.json"))));
}

TEST(EnglishTable, WordsEveryKeyWithExactlyItsPlaceholders) {
    QString error;
    const std::optional<TextTable> table =
        TextTable::fromJson(readAll(QStringLiteral(":/i18n/en.json")), AppLocale::en, &error);
    ASSERT_TRUE(table) << error.toStdString();
    // Every known key must have a text; a missing one lowers the count even before the loop names
    // it.
    EXPECT_EQ(table->wordedCount(), static_cast<int>(allTextKeys().size()));
    for (const TextKeyInfo& info : allTextKeys()) {
        const QString& text = table->value(info.key);
        ASSERT_FALSE(text.isEmpty()) << info.path.data();
        // A sentence may use its arguments in any order, so the numbers are sorted before
        // comparing.
        QList<int> numbers = placeholderNumbers(text);
        std::sort(numbers.begin(), numbers.end());
        // Builds 1 to `argumentCount`: for two arguments the text must give 1 and 2, so 1 and 3
        // fails. For none the list stays empty and any placeholder is an error.
        QList<int> expected;
        for (int n = 1; n <= info.argumentCount; ++n) {
            expected.append(n);
        }
        EXPECT_EQ(numbers, expected) << info.path.data();
    }
}

TEST(EnglishTable, TextsAsShown) {
    TranslationRegistry registry(QString{});
    // Arguments are given in placeholder order, not reading order: the stream text receives 30,
    // 720, H264, 1280 and shows 1280 first. Names, paths and the codec are expected between U+2068
    // and U+2069, the Unicode isolates that keep a right-to-left value from reordering the text
    // around it; plain numbers stand without them.
    const struct {
        TextKey key;
        QStringList arguments;
        QString expected;
    } cases[] = {
        {TextKey::appName, {}, QStringLiteral("Vistaro")},
        {TextKey::languageName, {}, QStringLiteral("English")},
        {TextKey::errorDeleteSummary, {"3", "0"}, QStringLiteral("Deleted: 3. Failed: 0")},
        {TextKey::liveStreamInfo,
         {"30", "720", "H264", "1280"},
         QString::fromUtf8("1280\u00d7720 @ 30 fps \u2022 \u2068H264\u2069")},
        {TextKey::errorPairingFailedWithCode,
         {"7", "Desk"},
         QStringLiteral("\u2068Desk\u2069: Pairing failed (error #7)")},
        {TextKey::noticeSavedToCount,
         {"/home/u/Pictures", "4"},
         QStringLiteral("(4) Saved to \u2068/home/u/Pictures\u2069")},
        {TextKey::deviceTypeThisDevice, {}, QStringLiteral("This Device")},
        {TextKey::deviceTypeUnknown, {}, QStringLiteral("Unknown")},
        {TextKey::recordStatusMissingFile, {}, QStringLiteral("Missing file")},
        {TextKey::recordStatusAwaitingTransfer, {}, QStringLiteral("Waiting for transfer")},
        {TextKey::liveFinalizing, {}, QString::fromUtf8("Finalizing\u2026")},
        {TextKey::confirmResetSettingsMessage,
         {},
         QStringLiteral(
             "Warning:\n- Captured photos and videos will be deleted.\n- Paired devices will be removed.\n"
             "- Settings will be reset to their defaults.\n\nRestart the app for these changes to take "
             "effect.")},
        {TextKey::serverErrorMessage,
         {},
         QStringLiteral("Other devices cannot connect. Select \"Restart Server\" to fix this.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry.text(c.key, c.arguments), c.expected) << textKeyInfo(c.key).path.data();
    }
}
