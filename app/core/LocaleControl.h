#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

// The language operations of the translations, handed to the core by the start-up (the
// translations are built above the core). Languages are named by their language tags.
struct LocaleControl {
    // Whether the tag is the exact tag of one of the program's languages.
    std::function<bool(const QString& tag)> knowsTag;
    // Makes the language with this stored tag active.
    std::function<QCoro::Task<void>(QString tag)> applyStoredLocale;
    // Follows the system's language from now on.
    std::function<QCoro::Task<void>()> applyDeviceLocale;
    // Makes the given language active and stops following the system's language.
    std::function<QCoro::Task<void>(QString tag)> applyGivenLocale;
};
