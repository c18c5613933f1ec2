/*
 * Maps each interface language to its codes, tag, label and toolkit locale through one constant
 * table indexed by the enumeration's value. Tags are built from the table and looked up by
 * comparing against those same built tags, so storing and reading back cannot drift apart. The
 * table, the enumeration and appLocaleCount must change together.
 */
#include "i18n/AppLocale.h"

namespace {

// An empty scriptCode means that the language is written without a script in its tag.
struct AppLocaleInfo {
    const char* name;
    const char* languageCode;
    const char* scriptCode;
};

// In the enumeration's order.
constexpr std::array<AppLocaleInfo, appLocaleCount> localeInfos{{
    {"en", "en", ""},         {"ar", "ar", ""},         {"cs", "cs", ""}, {"de", "de", ""}, {"el", "el", ""},
    {"es", "es", ""},         {"fi", "fi", ""},         {"fr", "fr", ""}, {"id", "id", ""}, {"it", "it", ""},
    {"ja", "ja", ""},         {"ko", "ko", ""},         {"nl", "nl", ""}, {"pl", "pl", ""}, {"pt", "pt", ""},
    {"ro", "ro", ""},         {"ru", "ru", ""},         {"sv", "sv", ""}, {"tr", "tr", ""}, {"uk", "uk", ""},
    {"zhHans", "zh", "Hans"}, {"zhHant", "zh", "Hant"},
}};

// The index is not checked, so the value must be one of the enumerators.
const AppLocaleInfo& infoOf(AppLocale locale) {
    return localeInfos[static_cast<std::size_t>(locale)];
}

} // namespace

const std::array<AppLocale, appLocaleCount>& allAppLocales() {
    static const std::array<AppLocale, appLocaleCount> all = [] {
        std::array<AppLocale, appLocaleCount> values{};
        // Relies on the enumerators running from 0 without gaps.
        for (int i = 0; i < appLocaleCount; ++i) {
            values[static_cast<std::size_t>(i)] = static_cast<AppLocale>(i);
        }
        return values;
    }();
    return all;
}

QString languageCode(AppLocale locale) {
    return QString::fromLatin1(infoOf(locale).languageCode);
}

QString scriptCode(AppLocale locale) {
    return QString::fromLatin1(infoOf(locale).scriptCode);
}

QString languageTag(AppLocale locale) {
    const QString script = scriptCode(locale);
    return script.isEmpty() ? languageCode(locale) : languageCode(locale) + u'-' + script;
}

// The comparison is case-sensitive and has no partial match: "zh-Hans" is found, "zh" and
// "zh-hans" are not.
std::optional<AppLocale> appLocaleForTag(QStringView tag) {
    for (const AppLocale locale : allAppLocales()) {
        if (languageTag(locale) == tag) {
            return locale;
        }
    }
    return std::nullopt;
}

QString twoLetterLabel(AppLocale locale) {
    return languageCode(locale).toUpper();
}

QString appLocaleName(AppLocale locale) {
    return QStringLiteral("AppLocale.") + QString::fromLatin1(infoOf(locale).name);
}

// zhHant becomes Chinese in the traditional script; without a script code, AnyScript leaves the
// choice to the toolkit.
QLocale toUiLocale(AppLocale locale) {
    const QString script = scriptCode(locale);
    const QLocale::Script uiScript = script.isEmpty() ? QLocale::AnyScript : QLocale::codeToScript(script);
    return QLocale(QLocale::codeToLanguage(languageCode(locale)), uiScript, QLocale::AnyTerritory);
}

// A language added to the enumeration counts as not built in until it is listed here.
bool isBuiltIn(AppLocale locale) {
    switch (locale) {
    case AppLocale::en:
    case AppLocale::cs:
    case AppLocale::de:
    case AppLocale::es:
    case AppLocale::fr:
    case AppLocale::it:
    case AppLocale::ru:
    case AppLocale::sv:
        return true;
    default:
        return false;
    }
}

// With 8 of the 22 languages built in, this gives 14.
QList<AppLocale> localesNotBuiltIn() {
    QList<AppLocale> locales;
    for (const AppLocale locale : allAppLocales()) {
        if (!isBuiltIn(locale)) {
            locales.append(locale);
        }
    }
    return locales;
}

bool isRightToLeft(AppLocale locale) {
    return locale == AppLocale::ar;
}
