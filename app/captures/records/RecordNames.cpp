/*
 * Builds and checks the file names of captured media. sanitizeCaptureAlias turns a device alias
 * into a stem, canonicalMediaName joins that stem to a UTC stamp and an extension, and
 * numberedFileName makes the variants for clashes. isMediaNameFor works the other way: it rebuilds
 * the canonical name from the same inputs and compares, so a change to the sanitizing or to the
 * stamp also changes which existing names are recognised. No function here touches the disk.
 */
#include "captures/records/RecordNames.h"

#include "core/wire/UtcTimestamp.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

bool isControl(QChar c) {
    return c.unicode() <= 0x1f || c.unicode() == 0x7f;
}

// One pass removes both the leading and the trailing run, so "._cam-" becomes "cam". A text made
// only of these characters becomes empty, which callers must handle.
QString stripEdges(const QString& text) {
    static const QRegularExpression edges(QStringLiteral("^[ ._-]+|[ ._-]+$"));
    QString result = text;
    return result.remove(edges);
}

// The first `count` code points of the text.
QString leftCodePoints(const QString& text, qsizetype count) {
    // A surrogate pair counts as one point but two units, so the cut never splits a pair. A lone
    // surrogate counts as one point and one unit.
    qsizetype units = 0;
    for (qsizetype points = 0; points < count && units < text.size(); ++points)
        units +=
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()
                ? 2
                : 1;
    return text.left(units);
}

// Whether the alias would come out of sanitizing unchanged: printable ASCII without the reserved
// characters, no doubled underscore, no edge the sanitizing strips, and not too long. Most aliases are.
bool isAlreadySanitized(QStringView alias) {
    // The size is in UTF-16 units, which equal code points for the ASCII text accepted below. The
    // limit must stay equal to the 48 in sanitizeCaptureAlias, or the shortcut and the full path
    // would disagree.
    if (alias.isEmpty() || alias.size() > 48)
        return false;
    auto isEdge = [](QChar c) { return c == u' ' || c == u'.' || c == u'_' || c == u'-'; };
    if (isEdge(alias.front()) || isEdge(alias.back()))
        return false;
    for (qsizetype i = 0; i < alias.size(); ++i) {
        const char16_t c = alias[i].unicode();
        if (c <= 0x20 || c >= 0x7f || QStringView(u"<>:/\\|?*\"").contains(QChar(c)))
            return false;
        // Reading i - 1 is in range even at i = 0: the edge check has already refused a leading
        // underscore.
        if (c == u'_' && alias[i - 1] == u'_')
            return false;
    }
    return true;
}

} // namespace

QString sanitizeCaptureAlias(QStringView alias) {
    if (isAlreadySanitized(alias))
        return alias.toString();
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscores(QStringLiteral("_+"));
    // Underscores are collapsed last because both earlier replacements produce them. "a : b"
    // becomes "a _ b", then "a___b", then "a_b".
    QString text = alias.trimmed().toString();
    for (QChar& c : text)
        if (isControl(c) || QStringView(u"<>:/\\|?*\"").contains(c))
            c = u'_';
    text.replace(whiteSpace, QStringLiteral("_"));
    text.replace(underscores, QStringLiteral("_"));
    text = stripEdges(text);
    if (text.isEmpty())
        return QStringLiteral("Device");
    // Cutting at 48 can leave a dot, space, dash or underscore at the new end, so the edges are
    // stripped again.
    text = stripEdges(leftCodePoints(text, 48));
    return text.isEmpty() ? QStringLiteral("Device") : text;
}

QString canonicalMediaName(QStringView alias, QStringView extension, Instant capturedAt) {
    const UtcDateTime at = utcDateTimeOf(capturedAt);
    QString stamp;
    if (at.year >= 1 && at.year <= 9999) {
        // The digits directly: every record's name is checked against it when the records are read.
        const int parts[] = {int(at.year), at.month, at.day, at.hour, at.minute, at.second};
        const int widths[] = {4, 2, 2, 2, 2, 2};
        // Eight date digits, one underscore and six time digits make 15. There is no terminator,
        // so the string below is built with an explicit length.
        char16_t digits[15];
        char16_t* end = digits;
        for (int i = 0; i < 6; ++i) {
            if (i == 3)
                *end++ = u'_';
            end = writeZeroPaddedDigits(end, parts[i], widths[i]);
        }
        stamp = QString(reinterpret_cast<const QChar*>(digits), end - digits);
    } else {
        // The calendar's own form for the years it writes differently (it has no year 0).
        const QDateTime time =
            QDateTime::fromMSecsSinceEpoch(capturedAt.microsecondsSinceEpoch() / 1000 -
                                               (capturedAt.microsecondsSinceEpoch() % 1000 < 0 ? 1 : 0),
                                           Qt::UTC);
        // The milliseconds above are rounded down, since plain division truncates toward zero:
        // -1500 microseconds gives -2, not -1. A moment before the epoch thus keeps its own
        // second.
        stamp = time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    }
    return sanitizeCaptureAlias(alias) + QLatin1Char('_') + stamp + QLatin1Char('.') + extension.toString();
}

QString numberedFileName(QStringView name, int n) {
    // The greedy first group leaves only the last "-digits" to be replaced: "a-2-3.JPG" with n = 4
    // gives "a-2-4.jpg".
    static const QRegularExpression numbered(QStringLiteral("^(.*)(?:-(\\d+))$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const qsizetype dot = name.lastIndexOf(u'.');
    QString base = (dot < 0 ? name : name.left(dot)).toString();
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toString().toLower();
    const QRegularExpressionMatch match = numbered.match(base);
    if (match.hasMatch())
        base = match.captured(1);
    QString result = base + QLatin1Char('-') + QString::number(n);
    if (!extension.isEmpty())
        result += QLatin1Char('.') + extension;
    return result;
}

bool isMediaNameFor(QStringView name, QStringView alias, QStringView extension, Instant capturedAt) {
    const QString canonical = canonicalMediaName(alias, extension, capturedAt);
    if (name == canonical)
        return true;
    // Drops the extension and its dot, leaving the part that a numbered name must repeat exactly.
    const QString base = canonical.left(canonical.size() - extension.size() - 1);
    const QString suffix = QLatin1Char('.') + extension.toString();
    if (!name.startsWith(base + QLatin1Char('-')) || !name.endsWith(suffix))
        return false;
    const QStringView number = name.mid(base.size() + 1, name.size() - base.size() - 1 - suffix.size());
    if (number.isEmpty() || number.front() == u'0')
        return false;
    for (QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    // Numbering starts at 2, so "-1" is refused. Two or more digits without a leading zero are at
    // least 10. The number is never parsed, so a long one cannot overflow.
    return number.size() > 1 || number.front() >= u'2';
}

bool isPlainFileName(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || isControl(c))
            return false;
    return true;
}
