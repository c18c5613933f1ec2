/*
 * Keeps text of mixed writing directions in order by adding invisible Unicode controls. Arguments
 * and sizes are enclosed in a pair of isolates, while a whole text gets at most one mark in front.
 * The functions keep no state of their own and return a new text or the unchanged one.
 */
#include "i18n/TextDirection.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr char16_t leftToRightIsolate = u'\u2066';
// Takes the direction from the first strong letter of the enclosed text, which suits names whose
// direction isn't known beforehand.
constexpr char16_t firstStrongIsolate = u'\u2068';
constexpr char16_t popDirectionalIsolate = u'\u2069';
constexpr char16_t leftToRightMark = u'\u200e';
constexpr char16_t rightToLeftMark = u'\u200f';

bool isPlainNumber(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; });
}

} // namespace

bool isDirectionControl(char32_t c) {
    // The marks U+200E and U+200F lie outside both ranges, so isolatedArgument keeps them.
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString isolatedArgument(QStringView argument) {
    // An empty argument is not a plain number and yields just the two isolates; "-5" is enclosed
    // as well because of its sign.
    if (isPlainNumber(argument)) {
        return argument.toString();
    }
    QString isolated;
    isolated.reserve(argument.size() + 2);
    isolated.append(firstStrongIsolate);
    // Every direction control lies in the basic plane, so no half of a surrogate pair is one.
    for (const QChar c : argument) {
        // A U+2069 left in the argument would close the isolate early, and the rest of the
        // argument would act on the text around it.
        if (!isDirectionControl(c.unicode())) {
            isolated.append(c);
        }
    }
    isolated.append(popDirectionalIsolate);
    return isolated;
}

QString withBaseDirection(const QString& text, bool rightToLeft) {
    // Text without a strong letter, such as "123", counts as left to right, so it gets the mark
    // when the language runs right to left.
    if (text.isEmpty() || text.isRightToLeft() == rightToLeft) {
        return text;
    }
    return (rightToLeft ? rightToLeftMark : leftToRightMark) + text;
}

QString leftToRightIsolated(QStringView text) {
    return leftToRightIsolate + text.toString() + popDirectionalIsolate;
}

QString withLeftToRightSizes(const QString& text) {
    if (!text.contains(u'×')) {
        return text;
    }
    // Static, so the pattern is compiled once, at the first text that holds the sign.
    static const QRegularExpression size(QStringLiteral("(\\d+×\\d+)"));
    QString shown = text;
    // "\1" stands for the size that was found, so "1280×720" comes back unchanged between U+2066
    // and U+2069. The replacement works in place, hence the copy.
    return shown.replace(size, leftToRightIsolated(u"\\1"));
}
