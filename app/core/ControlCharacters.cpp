/*
 * Escapes, drops or detects control characters, with isControlCharacter as the one test behind all
 * three. Text is walked in UTF-16 units, and the last two functions also look for surrogates
 * without their partner.
 */
#include "core/ControlCharacters.h"

#include <algorithm>

// Besides the ASCII controls this covers DEL with the C1 range, and the Unicode line and paragraph
// separators.
bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

QString escapeControlCharacters(QStringView text) {
    // Most lines hold none; they are returned without a copy of their characters.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControlCharacter(c.unicode()); }))
        return text.toString();
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (!isControlCharacter(code))
            escaped += c;
        else if (code == u'\n')
            escaped += QStringLiteral("\\n");
        else if (code == u'\r')
            escaped += QStringLiteral("\\r");
        else if (code == u'\t')
            escaped += QStringLiteral("\\t");
        else if (code > 0xff)
            escaped += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

QString withoutControlCharacters(QStringView text, qsizetype maxCharacters) {
    QString kept;
    // A kept character takes at most two units, hence twice the limit.
    kept.reserve(std::min(text.size(), 2 * maxCharacters));
    qsizetype characters = 0;
    // Dropped control characters do not count towards the limit: "a\nbc" with a limit of 2 gives
    // "ab".
    for (qsizetype i = 0; i < text.size() && characters < maxCharacters; ++i) {
        const QChar c = text[i];
        if (isControlCharacter(c.unicode()))
            continue;
        // A surrogate pair is one character: both halves stay together.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += c;
            kept += text[++i];
        } else {
            // Half a pair on its own becomes U+FFFD and counts as one character, so the result is
            // valid UTF-16.
            kept += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
        ++characters;
    }
    return kept;
}

bool hasControlOrBrokenCharacter(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isControlCharacter(c.unicode()))
            return true;
        // Steps over the low half of a whole pair, which would otherwise be taken for a broken
        // one.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}
