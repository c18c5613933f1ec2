/*
 * Free functions that let the rest of the program use translations without holding the registry:
 * nearly all forward to the process-wide instance, which the first such call creates. The reading
 * ahead has to be started before any load. The last function bundles the switching operations as
 * callables keyed by language tag.
 */
#include "i18n/Translations.h"

#include "i18n/Loggers.h"
#include "i18n/TranslationRegistry.h"

#include <QCoreApplication>
#include <stdexcept>

// The tag dies when this returns, which is fine because the registry resolves it to a language
// before its task starts.
QCoro::Task<void> applyStoredLocale(QString tag) {
    return TranslationRegistry::instance().applyStoredLocale(tag);
}

QCoro::Task<void> applyDeviceLocale() {
    return TranslationRegistry::instance().applyDeviceLocale(QLocale::system().uiLanguages());
}

QCoro::Task<void> applyGivenLocale(AppLocale locale) {
    return TranslationRegistry::instance().applyGivenLocale(locale);
}

QCoro::Task<void> loadLanguageTable(AppLocale locale) {
    return TranslationRegistry::instance().loadLocale(locale);
}

void startReadingLanguageTables() {
    TranslationRegistry::instance().startReading(localesNotBuiltIn());
    // The reading uses the toolkit's files and logging: a program that ends before its start-up took
    // the tables waits for it while the application object still stands.
    qAddPostRoutine([] { TranslationRegistry::instance().waitForReading(); });
}

QCoro::Task<void> loadAllLocales() {
    return TranslationRegistry::instance().loadAllLocales();
}

AppLocale currentAppLocale() {
    return TranslationRegistry::instance().activeLocale();
}

bool followsSystemLocale() {
    return TranslationRegistry::instance().followsSystem();
}

AppLocale displayedAppLocale() {
    return TranslationRegistry::instance().displayedLocale();
}

bool isRightToLeftDisplayed() {
    return isRightToLeft(displayedAppLocale());
}

QString languageNameOf(AppLocale locale) {
    return TranslationRegistry::instance().languageName(locale);
}

QList<QLocale> supportedUiLocales() {
    QList<QLocale> locales;
    for (const AppLocale locale : allAppLocales()) {
        locales.append(toUiLocale(locale));
    }
    return locales;
}

QString textOf(TextKey key, const QStringList& arguments) {
    return TranslationRegistry::instance().text(key, arguments);
}

QString deviceTypeName(int index) {
    // Indexes map onto a run of neighbouring keys, so the device type keys must stay adjacent and
    // in index order.
    const int first = static_cast<int>(TextKey::deviceTypeAndroid);
    const int last = static_cast<int>(TextKey::deviceTypeThisDevice);
    // Were the first key 40 and the last 45, indexes 0 to 5 would pass and 6 would be refused.
    // Comparing with the difference avoids adding an unchecked index.
    if (index < 0 || index > last - first) {
        qCWarning(logTranslations) << "No device type at index" << index;
        return textOf(TextKey::deviceTypeUnknown);
    }
    return textOf(static_cast<TextKey>(first + index));
}

LocaleControl translationsLocaleControl() {
    return LocaleControl{
        [](const QString& tag) { return appLocaleForTag(tag).has_value(); },
        [](QString tag) { return applyStoredLocale(std::move(tag)); },
        [] { return applyDeviceLocale(); },
        [](QString tag) -> QCoro::Task<void> {
            // This lambda is a coroutine, so the exception for an unknown tag is kept in the task
            // and surfaces when it is awaited, not at the call. The tag is taken by value to live
            // in the coroutine's frame.
            const std::optional<AppLocale> locale = appLocaleForTag(tag);
            if (!locale)
                throw std::invalid_argument("No language has the tag " + tag.toStdString());
            co_await applyGivenLocale(*locale);
        },
    };
}
