#pragma once

#include "core/LocaleControl.h"
#include "i18n/AppLocale.h"
#include "i18n/TextKey.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <concepts>

// The program's texts, read from the active language's table with a fallback to English. Everything
// here runs on the UI thread and works on the one process-wide registry (TranslationRegistry).

// Makes the language with the stored tag active; a tag that matches no language makes English active.
QCoro::Task<void> applyStoredLocale(QString tag);
// Makes the language that best matches the system's preferred languages active and keeps following
// the system from then on.
QCoro::Task<void> applyDeviceLocale();
// Makes the given language active and stops following the system.
QCoro::Task<void> applyGivenLocale(AppLocale locale);
// Loads the table of one language and keeps it, so that switching to it later needs no loading.
// A table that is loaded, or being loaded, is not loaded again. A failure is logged; the lookup then
// keeps falling back to English for that language.
QCoro::Task<void> loadLanguageTable(AppLocale locale);
// Starts reading the tables of the languages that are not built in on a thread of their own, so that
// their loads at start-up only register what was read.
void startReadingLanguageTables();
// Loads the tables of all languages one after another, in catalogue order.
QCoro::Task<void> loadAllLocales();

// These language operations for the settings, which name languages by their tags; applying a tag of
// no language throws std::invalid_argument.
LocaleControl translationsLocaleControl();

// The language that was made active last (English before the first apply).
AppLocale currentAppLocale();
// Whether the active language follows the system's language.
bool followsSystemLocale();
// The language whose table the lookup reads now: the active one once its table is in, else English.
AppLocale displayedAppLocale();
// Whether the texts shown now are written right to left; the root view mirrors its layout then.
bool isRightToLeftDisplayed();
// A language's own name ("Deutsch") once its table is loaded; empty before.
QString languageNameOf(AppLocale locale);
// All languages in catalogue order as locales of the toolkit.
QList<QLocale> supportedUiLocales();

// One argument of a parameterised text: a text as it stands, an integer in plain decimal digits.
template <typename T> QString toTextArgument(const T& value) {
    if constexpr (std::integral<T>) {
        return QString::number(value);
    } else {
        return QString(value);
    }
}

// The text of a key in the displayed language, with {1}..{n} replaced by the arguments in one pass:
// an argument that itself holds "{2}" is never substituted again.
QString textOf(TextKey key, const QStringList& arguments = {});

template <typename... Args> QString text(TextKey key, const Args&... arguments) {
    return textOf(key, QStringList{toTextArgument(arguments)...});
}

// The name of a device type by its index (android, ios, mac, windows, unknown, thisDevice).
QString deviceTypeName(int index);
