/*
 * Checks three functions on QString: one that spells control characters out as escapes, one that
 * drops them and shortens the text, and one that reports whether a text holds them or a broken
 * surrogate pair. Each is called directly on literal texts, with no state between calls.
 */
#include "core/ControlCharacters.h"

#include <gtest/gtest.h>

// A backslash already in the text is not doubled, so a typed backslash and n in the first case
// looks the same as an escaped line feed.
TEST(ControlCharacters, EscapesEveryControlCharacterVisibly) {
    const struct {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("plain Ünïcode 🙂 \\n"), QStringLiteral("plain Ünïcode 🙂 \\n")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\nb\\rc\\td")},
        {QString(QChar(0)) + QStringLiteral("x\x1b[31m"), QStringLiteral("\\x00x\\x1b[31m")},
        {QStringLiteral("del\x7f nel") + QChar(0x85), QStringLiteral("del\\x7f nel\\x85")},
        {QStringLiteral("line") + QChar(0x2028) + QChar(0x2029), QStringLiteral("line\\u2028\\u2029")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeControlCharacters(c.text), c.escaped) << c.escaped.toStdString();
}

TEST(ControlCharacters, ShownTextLosesControlsAndIsCutAtACharacter) {
    EXPECT_EQ(withoutControlCharacters(QStringLiteral("Lap\r\ntop\x00\x07\x7f") + QChar(0x9b), 64),
              QStringLiteral("Laptop"));
    EXPECT_EQ(withoutControlCharacters(QString(65'536, u'a'), 64), QString(64, u'a'));
    // 64 characters are 64 code points: an emoji counts once and is never split.
    QString emoji;
    for (int i = 0; i < 70; ++i)
        emoji += QStringLiteral("🙂");
    const QString cut = withoutControlCharacters(emoji, 64);
    // QString counts UTF-16 units and this emoji takes two, so 64 of them measure 128.
    EXPECT_EQ(cut.size(), 128);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("🙂")));
    // Dropped characters use up none of the limit: the line feed goes, then the a and two b fill
    // the three places.
    EXPECT_EQ(withoutControlCharacters(QStringLiteral("a\n") + QString(70, u'b'), 3), QStringLiteral("abb"));
    // A half of a pair that stands alone is no character: it is shown as the replacement character.
    const QChar high(0xd83d);
    const QChar low(0xdc00);
    // A low half followed by a high half is the wrong order for a pair, so each is replaced on its
    // own.
    EXPECT_EQ(withoutControlCharacters(QString(high) + u'a' + low + high, 64),
              QStringLiteral("\uFFFDa\uFFFD\uFFFD"));
}

TEST(ControlCharacters, ControlsAndBrokenCharactersAreFound) {
    const struct {
        QString text;
        bool found;
    } cases[] = {
        {QStringLiteral("plain 🙂"), false},
        {QStringLiteral("a\tb"), true},
        {QStringLiteral("a") + QChar(0xdc00), true},
        {QString(QChar(0xd83d)) + QStringLiteral("b"), true},
        {QString(QChar(0xd83d)), true},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasControlOrBrokenCharacter(c.text), c.found) << c.text.toStdString();
}
