#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// The languages of the user interface, in catalogue order: every list of languages, the loading at
// start-up and the matching of the system's language go through them in this order.
enum class AppLocale {
    en,
    ar,
    cs,
    de,
    el,
    es,
    fi,
    fr,
    id,
    it,
    ja,
    ko,
    nl,
    pl,
    pt,
    ro,
    ru,
    sv,
    tr,
    uk,
    zhHans,
    zhHant
};

inline constexpr int appLocaleCount = 22;

// All languages in catalogue order.
const std::array<AppLocale, appLocaleCount>& allAppLocales();

// The base language: its table is always present and every lookup falls back to it.
inline constexpr AppLocale baseAppLocale = AppLocale::en;

QString languageCode(AppLocale locale);
// "Hans" or "Hant" for the two Chinese values, else an empty text.
QString scriptCode(AppLocale locale);
// The language code joined by "-" with the script code when there is one ("en", "zh-Hans"): the form
// stored in the preferences and the name of the language's text file.
QString languageTag(AppLocale locale);
// The language whose tag equals the text exactly (a stored preference read back), if any.
std::optional<AppLocale> appLocaleForTag(QStringView tag);
// What the language dropdown shows beside each language ("EN", ..., "ZH" for both Chinese values).
QString twoLetterLabel(AppLocale locale);
// "AppLocale." followed by the value's name.
QString appLocaleName(AppLocale locale);
// The value as a locale of the toolkit: its language with its script, no territory.
QLocale toUiLocale(AppLocale locale);
// Whether the language's table ships inside the program; the other ones are read from the language
// folder and are loaded ahead at start-up.
bool isBuiltIn(AppLocale locale);
// The languages that are not built in, in catalogue order.
QList<AppLocale> localesNotBuiltIn();
// Whether the language is written right to left.
bool isRightToLeft(AppLocale locale);
