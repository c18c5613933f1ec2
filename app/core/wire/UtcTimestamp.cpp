/*
 * Converts between microsecond instants and ISO-8601 text with its own calendar arithmetic.
 * Formatting splits an instant into days and time of day, turns the days into a date and writes
 * digits into a local buffer. Reading first tries the fixed layout that formatting produces and
 * falls back to a regular expression for other forms. parseUtcTimestamp joins both directions,
 * accepting a text only if formatting the parsed instant gives it back.
 */
#include "core/wire/UtcTimestamp.h"

#include "core/wire/FormatError.h"

#include <QRegularExpression>

namespace {

constexpr qint64 microsPerSecond = 1'000'000;
constexpr qint64 microsPerDay = 86'400 * microsPerSecond;

// Division rounding down, where C++ rounds toward zero: floorDiv(-1, 400) is -1, not 0. Dates
// before the epoch and negative years depend on it, as the remainder then never goes negative.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // Day of the March-based year: March counts as month 0 and April as 1, for which (153 + 2) / 5
    // gives the 31 days of March.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years always have 146097 days. For 1970-01-01, era 4 and doe 135080 give 584388 + 135080
    // - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    qint64 year;
    int month;
    int day;
};

// The inverse of daysFromCivil. Day 0 becomes 719468, which is era 4 and doe 135080; that gives
// yoe 369, doy 306 and mp 10, so January 1, and the year 369 + 1600 + 1 = 1970.
Civil civilFromDays(qint64 z) {
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // Takes out the leap days before dividing by 365; otherwise the last days of a long cycle
    // would count as an extra year.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; callers test it earlier in the same
// condition.
int daysInMonth(qint64 y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

} // namespace

char16_t* writeZeroPaddedDigits(char16_t* at, qint64 value, int width) {
    char16_t digits[20];
    int count = 0;
    // Digits come out last first and are copied back in reverse. The loop runs at least once, so 0
    // still gives a digit, and a value longer than the width is written whole.
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < width; ++i)
        *at++ = u'0';
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

UtcDateTime utcDateTimeOf(Instant instant) {
    const qint64 micros = instant.microsecondsSinceEpoch();
    // One microsecond before the epoch is day -1 with 86399999999 left over, which reads as
    // 1969-12-31 23:59:59.999999.
    const qint64 days = floorDiv(micros, microsPerDay);
    const qint64 ofDay = micros - days * microsPerDay;
    const Civil date = civilFromDays(days);
    const qint64 seconds = ofDay / microsPerSecond;
    return {date.year,
            date.month,
            date.day,
            int(seconds / 3600),
            int(seconds / 60 % 60),
            int(seconds % 60),
            int(ofDay % microsPerSecond)};
}

QString formatUtcTimestamp(Instant instant) {
    const UtcDateTime at = utcDateTimeOf(instant);
    // Written digit by digit into one buffer: timestamps are formatted for every record written.
    char16_t text[40];
    char16_t* end = text;
    if (at.year >= 0 && at.year <= 9999) {
        end = writeZeroPaddedDigits(end, at.year, 4);
    } else if (at.year < 0 && at.year >= -9999) {
        *end++ = u'-';
        end = writeZeroPaddedDigits(end, -at.year, 4);
    } else {
        *end++ = at.year < 0 ? u'-' : u'+';
        end = writeZeroPaddedDigits(end, at.year < 0 ? -at.year : at.year, 6);
    }
    *end++ = u'-';
    end = writeZeroPaddedDigits(end, at.month, 2);
    *end++ = u'-';
    end = writeZeroPaddedDigits(end, at.day, 2);
    *end++ = u'T';
    end = writeZeroPaddedDigits(end, at.hour, 2);
    *end++ = u':';
    end = writeZeroPaddedDigits(end, at.minute, 2);
    *end++ = u':';
    end = writeZeroPaddedDigits(end, at.second, 2);
    *end++ = u'.';
    end = writeZeroPaddedDigits(end, at.microsecond / 1000, 3);
    // 1500 microseconds print as "001" and then "500", while 1000 print as "001" alone.
    if (at.microsecond % 1000 != 0)
        end = writeZeroPaddedDigits(end, at.microsecond % 1000, 3);
    *end++ = u'Z';
    return QString(reinterpret_cast<const QChar*>(text), end - text);
}

namespace {

// The digits of text[from, from + count) as a number; -1 when one is not a digit.
qint64 digitsAt(QStringView text, qsizetype from, qsizetype count) {
    qint64 value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The form this program writes, "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z", read without the general pattern: the
// instant, or nothing when the text has another form (the general reading then decides).
std::optional<std::optional<Instant>> parseWrittenForm(QStringView text) {
    // The size test must come first, as the fixed positions after it are read without further
    // checks.
    if ((text.size() != 24 && text.size() != 27) || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' ||
        text[13] != u':' || text[16] != u':' || text[19] != u'.' || text.back() != u'Z')
        return std::nullopt;
    const qint64 year = digitsAt(text, 0, 4);
    const qint64 month = digitsAt(text, 5, 2);
    const qint64 day = digitsAt(text, 8, 2);
    const qint64 hour = digitsAt(text, 11, 2);
    const qint64 minute = digitsAt(text, 14, 2);
    const qint64 second = digitsAt(text, 17, 2);
    const qint64 fraction = digitsAt(text, 20, text.size() - 21);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || fraction < 0)
        return std::nullopt;
    // The layout fits but the date or time does not exist, as in February 30. The outer optional
    // is filled and the inner one empty, so the caller returns "none" without trying the pattern.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, int(month)) || hour > 23 ||
        minute > 59 || second > 59)
        return std::optional<std::optional<Instant>>(std::in_place);
    // Three fraction digits are milliseconds and six are microseconds. Four-digit years stay far
    // inside the 64-bit range, so no overflow check is needed.
    const qint64 micros = daysFromCivil(year, int(month), int(day)) * microsPerDay +
                          ((hour * 60 + minute) * 60 + second) * microsPerSecond +
                          (text.size() == 24 ? fraction * 1000 : fraction);
    return std::optional<std::optional<Instant>>(std::in_place, Instant::fromMicroseconds(micros, true));
}

} // namespace

std::optional<Instant> parseIsoDateTime(QStringView text) {
    // Almost every time read back is one this program wrote.
    if (const std::optional<std::optional<Instant>> written = parseWrittenForm(text))
        return *written;
    static const QRegularExpression form(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch match = form.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part in the match reads as 0, so a date alone means midnight.
    auto number = [&](int group) { return match.capturedView(group).toLongLong(); };
    const qint64 year = number(1);
    const int month = int(number(2));
    const int day = int(number(3));
    const int hour = int(number(4));
    const int minute = int(number(5));
    const int second = int(number(6));
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    const qint64 days = daysFromCivil(year, month, day);
    // Checked before multiplying, because a six-digit year such as 999999 would overflow 64 bits
    // in microseconds. The extra day leaves room for a zone offset to bring the instant back
    // within the limit tested below.
    if (days > 100'000'001 || days < -100'000'001)
        return std::nullopt;
    // The fraction is cut or filled to six digits: "5" becomes 500000 and "1234567" becomes
    // 123456.
    const QString digits = match.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    qint64 micros =
        days * microsPerDay + ((hour * 60 + minute) * 60 + second) * microsPerSecond + digits.toLongLong();
    const bool hasZone = match.capturedLength(8) > 0;
    if (match.capturedLength(9) > 0) {
        const qint64 offset = (number(10) * 60 + number(11)) * 60 * microsPerSecond;
        // Local time ahead of UTC means an earlier instant: 10:00+01:00 is 09:00 UTC, so a plus
        // sign subtracts.
        micros += match.capturedView(9) == QLatin1String("-") ? offset : -offset;
    }
    if (micros > Instant::maxMicroseconds || micros < -Instant::maxMicroseconds)
        return std::nullopt;
    return Instant::fromMicroseconds(micros, hasZone);
}

Instant parseUtcTimestamp(const QJsonValue& value) {
    if (!value.isString())
        throw FormatError("Invalid timestamp");
    const QString text = value.toString();
    const std::optional<Instant> instant = parseIsoDateTime(text);
    // The comparison refuses valid but different spellings: "2025-03-07T09:05:00Z" prints back
    // with ".000", and an offset prints back as "Z".
    if (!instant || !instant->isUtc() || formatUtcTimestamp(*instant) != text)
        throw FormatError("Invalid UTC timestamp");
    return *instant;
}
