/*
 * Matches language tags against the program's catalogue of languages. parseTag breaks a tag into
 * language, script and country in one fixed letter case, matchLanguageTag scores each catalogue
 * entry against those parts, and matchPreferredLanguages asks it for one preferred tag after
 * another. Nothing is stored between calls except the constant table of replaced language codes. A
 * tag that can't be parsed ends as baseAppLocale, so callers get a usable language for bad input
 * too.
 */
#include "i18n/LocaleMatcher.h"

#include <QHash>
#include <algorithm>
#include <optional>

namespace {

// The parts hold normalised case: language in lower case, script with one leading capital, country
// in upper case. An empty script or country means that the tag names none.
struct ParsedTag {
    QString language;
    QString script;
    QString country;
};

// True for an empty part as well, so each caller checks the length too.
bool allLetters(QStringView part) {
    return std::all_of(part.begin(), part.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

bool allDigits(QStringView part) {
    return std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Language codes that were replaced by new ones.
QString currentLanguageCode(const QString& language) {
    // Without this step a system that still reports "iw" would not match an entry listed as "he".
    // Codes that are not in the table come back unchanged.
    static const QHash<QString, QString> replaced{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return replaced.value(language, language);
}

// Language, optional script (four letters), optional country (two letters or three digits); later
// parts (variants, extensions) do not take part in the match.
std::optional<ParsedTag> parseTag(QStringView tag) {
    // System locale names such as "pt_BR" use underscores; turning them into hyphens leaves one
    // separator to split at.
    QString normalized = tag.toString();
    normalized.replace(u'_', u'-');
    const QStringList parts = normalized.split(u'-');
    // Splitting gives at least one part even for empty text, so first() is valid here; the length
    // check below then refuses the empty part.
    const QString& language = parts.first();
    // Refuses "C", which is too short, and a four-letter start such as "Hant", which has the shape
    // of a script.
    if (language.size() < 2 || language.size() > 8 || language.size() == 4 || !allLetters(language)) {
        return std::nullopt;
    }
    ParsedTag parsed{currentLanguageCode(language.toLower()), {}, {}};
    qsizetype next = 1;
    // The script is tried before the country because tags put them in that order. When a part
    // doesn't fit, next stays put and the same part is tried as a country: "de-AT" skips this step
    // and takes AT below.
    if (next < parts.size() && parts[next].size() == 4 && allLetters(parts[next])) {
        // The comparison with scriptCode is case sensitive, so "HANT" and "hant" both become
        // "Hant".
        parsed.script = parts[next].left(1).toUpper() + parts[next].mid(1).toLower();
        ++next;
    }
    if (next < parts.size() && ((parts[next].size() == 2 && allLetters(parts[next])) ||
                                (parts[next].size() == 3 && allDigits(parts[next])))) {
        parsed.country = parts[next].toUpper();
        ++next;
    }
    // The remaining parts are only checked for length. An empty one, as in "de-" or "de--AT",
    // makes the whole tag invalid.
    for (; next < parts.size(); ++next) {
        if (parts[next].isEmpty() || parts[next].size() > 8) {
            return std::nullopt;
        }
    }
    return parsed;
}

} // namespace

AppLocale matchLanguageTag(QStringView tag) {
    const std::optional<ParsedTag> parsed = parseTag(tag);
    if (!parsed) {
        return baseAppLocale;
    }
    AppLocale best = baseAppLocale;
    // Starts below the lowest possible score, so the first entry is taken even with 0 points.
    int bestScore = -1;
    for (const AppLocale locale : allAppLocales()) {
        int score = 0;
        // The script's 3 points count only inside a language match, so a shared script alone can't
        // outweigh the language. With entries for zh in Hans and Hant, "zh-Hant-TW" gives 4 to the
        // first and 4 + 3 = 7 to the second.
        if (languageCode(locale) == parsed->language) {
            score += 4;
            if (!parsed->script.isEmpty() && parsed->script == scriptCode(locale)) {
                score += 3;
            }
        }
        // This point is given without a language match too. The country itself is not compared;
        // naming one only withholds the point.
        if (scriptCode(locale) == parsed->script && parsed->country.isEmpty()) {
            score += 1;
        }
        // Strictly greater, so an equal score later in the catalogue doesn't replace an earlier
        // entry.
        if (score > bestScore) {
            best = locale;
            bestScore = score;
        }
    }
    // Without a language match a score is 0 or 1, with one it is at least 4, so the limit of 2
    // separates the two cases.
    return bestScore < 2 ? baseAppLocale : best;
}

AppLocale matchPreferredLanguages(const QStringList& preferredLanguages) {
    for (const QString& preferred : preferredLanguages) {
        const AppLocale matched = matchLanguageTag(preferred);
        if (matched != baseAppLocale) {
            return matched;
        }
        // A base result can mean a real match or no match at all, so the tag is parsed again to
        // tell them apart. For "xx", "en-GB", "de" the first is passed over, the second returns
        // English and "de" is not reached.
        const std::optional<ParsedTag> parsed = parseTag(preferred);
        if (parsed && parsed->language == languageCode(baseAppLocale)) {
            return matched;
        }
    }
    return baseAppLocale;
}
