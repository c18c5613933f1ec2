/*
 * Pins the short texts a record is shown with: sizes, clip lengths, extension labels, titles and
 * subtitles. Most cases are tables of input and expected text placed on either side of a rounding
 * or length limit. The last two tests build an entry in memory, with no store or file behind it,
 * and change its fields directly.
 */
#include "ui/records/RecordTexts.h"

#include "i18n/Translations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordTextsTest, FileSizesRoundToTheNearestHalvesUp) {
    // The unit is picked before rounding: 1'048'575 bytes is one short of a megabyte, so it stays
    // in KB and rounds up to 1024. 1'101'005 / 1'048'576 is just over 1.05, hence 1.1.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1'048'575, "1024 KB"},
        {1'048'576, "1.0 MB"},
        {1'101'005, "1.1 MB"},
        {1'073'741'824, "1.0 GB"},
        {1'610'612'736, "1.5 GB"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(formatFileSize(bytes), QString::fromUtf8(shown)) << bytes;
}

TEST(RecordTextsTest, ClipDurationsAreMinutesAndTwoDigitSeconds) {
    // Part seconds are cut, not rounded: 59'999 ms stays 0:59. There is no hour field, so an hour
    // reads 60:00.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0:00"}, {59'999, "0:59"}, {61'000, "1:01"}, {3'600'000, "60:00"}};
    for (const auto& [ms, shown] : cases)
        EXPECT_EQ(formatClipDuration(ms), QString::fromUtf8(shown)) << ms;
}

TEST(RecordTextsTest, ExtensionLabelsAndShortChipLabels) {
    awaitTask(applyGivenLocale(AppLocale::en));
    // The six-letter "backup" falls back to FILE, just as a bare trailing dot or no name does.
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {QStringLiteral("Desk_20240105_093000.jpg"), "JPG"},
        {QStringLiteral("clip.mp4"), "MP4"},
        {QStringLiteral("notes.json"), "JSON"},
        {QStringLiteral("archive.backup"), "FILE"},
        {QStringLiteral("noextension"), "FILE"},
        {QStringLiteral("dot."), "FILE"},
        {std::nullopt, "FILE"},
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ(fileExtensionLabel(name), QString::fromUtf8(label)) << name.value_or("none").toStdString();
    EXPECT_EQ(shortChipLabel(QString(32, u'a')), QString(32, u'a'));
    // 29 characters and three dots make 32 again, the longest label left whole above.
    EXPECT_EQ(shortChipLabel(QString(33, u'a')), QString(29, u'a') + QStringLiteral("..."));
}

TEST(RecordTextsTest, AStoredCompleteRecordWithoutItsFileNameCountsAsMissing) {
    awaitTask(applyGivenLocale(AppLocale::en));
    RecordEntry entry = newRequestedRecord(QString(32, u'a'), RecordKind::video, CaptureQuality::standard,
                                           Instant::nowUtc(), {}, QStringLiteral("Desk"), {});
    EXPECT_EQ(recordTitle(entry), QStringLiteral("Video — Requested"));
    // Such an entry never passes validation, but a screen must not trust that.
    entry.status = RecordStatus::complete;
    EXPECT_EQ(effectiveRecordStatus(entry), RecordStatus::missingFile);
    EXPECT_TRUE(isRecordInError(entry));
    // The title follows the stored status, while the effective status above already says the file
    // is missing.
    EXPECT_EQ(recordTitle(entry), QStringLiteral("Video — Complete"));
    EXPECT_FALSE(hasCompleteMediaFile(entry));
}

// The size keeps its figures in order on an Arabic line: it is a left-to-right isolate.
TEST(RecordTextsTest, TheSubtitleKeepsTheSizeLeftToRight) {
    RecordEntry entry = newRequestedRecord(QString(32, u'a'), RecordKind::photo, CaptureQuality::standard,
                                           Instant::nowUtc(), {}, QStringLiteral("Desk"), {});
    entry.width = 1280;
    entry.height = 720;
    entry.fileSize = 2048;
    const QStringList parts =
        recordSubtitle(entry, QStringLiteral("مكتب"), QStringLiteral("ar")).split(QStringLiteral(" • "));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("مكتب"));
    // U+2066 opens the isolate and U+2069 closes it. Without them the two numbers would swap
    // around the sign on a right-to-left line and read 720×1280.
    EXPECT_EQ(parts[1], QStringLiteral("\u20661280×720\u2069"));
    EXPECT_EQ(parts[2], QStringLiteral("2 KB"));
}

} // namespace
