/*
 * Owns the loaded language tables and decides which one answers a lookup. A table comes from a
 * file, read either on a background thread or at the moment of loading, and enters the map only
 * through a load or the constructor. Activating a language loads it first and then announces the
 * change, and lookups fall from the active table to English to the key's path.
 */
#include "i18n/TranslationRegistry.h"

#include "i18n/LanguageFolder.h"
#include "i18n/LocaleMatcher.h"
#include "i18n/Loggers.h"
#include "i18n/Placeholders.h"
#include "i18n/TextDirection.h"

#include <QFile>

TranslationRegistry::TranslationRegistry(QString languageFolder, QObject* parent)
    : QObject(parent)
    , languageFolder_(std::move(languageFolder)) {
    // When this read fails the map stays without English, and a lookup that finds nothing else
    // ends at the key's path.
    if (std::optional<TextTable> english = readTable(baseAppLocale)) {
        tables_.emplace(baseAppLocale, std::move(*english));
    }
}

TranslationRegistry& TranslationRegistry::instance() {
    static TranslationRegistry* registry = [] {
        const QString folder = findLanguageFolder();
        if (folder.isEmpty()) {
            qCWarning(logTranslations)
                << "No language folder found; only the built-in languages are available";
        }
        return new TranslationRegistry(folder);
    }();
    return *registry;
}

std::optional<QByteArray> TranslationRegistry::readLanguageFile(AppLocale locale, QString* error) const {
    const QString fileName = languageTag(locale) + QStringLiteral(".json");
    const QString builtIn = QStringLiteral(":/i18n/") + fileName;
    // A file built into the program wins over one of the same name in the folder.
    QFile file(QFile::exists(builtIn) ? builtIn : languageFolder_ + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.fileName() + QStringLiteral(" - ") + file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<TextTable> TranslationRegistry::readTable(AppLocale locale) const {
    QString reason;
    const std::optional<QByteArray> bytes = readLanguageFile(locale, &reason);
    if (!bytes) {
        qCCritical(logTranslations).noquote() << "Cannot read the language file" << reason;
        return std::nullopt;
    }
    const QString fileName = languageTag(locale) + QStringLiteral(".json");
    QString error;
    std::optional<TextTable> table = TextTable::fromJson(*bytes, locale, &error);
    if (!table) {
        qCCritical(logTranslations).noquote() << "Refusing the language file" << fileName << "-" << error;
        return table;
    }
    for (const QString& problem : table->problems()) {
        qCWarning(logTranslations).noquote() << "Language file" << fileName << "- ignoring" << problem;
    }
    return table;
}

void TranslationRegistry::startReading(QList<AppLocale> locales) {
    // The thread calls just the const reading function and fills a map of its own, which comes
    // back through the future. The members that loads change are therefore not touched from two
    // threads.
    reading_ = std::async(std::launch::async, [this, locales = std::move(locales)] {
        std::map<AppLocale, std::optional<TextTable>> read;
        for (const AppLocale locale : locales) {
            // A failed read is kept as an empty entry, so the later load sees the failure instead
            // of reading the file again.
            read.emplace(locale, readTable(locale));
        }
        return read;
    });
}

void TranslationRegistry::waitForReading() {
    // The future is invalid when no reading was started or its result was already taken, and
    // waiting on it then is undefined. Waiting does not consume the result, so a load can still
    // take it afterwards.
    if (reading_.valid()) {
        reading_.wait();
    }
}

std::optional<TextTable> TranslationRegistry::takeTable(AppLocale locale) {
    if (reading_.valid()) {
        // Blocks until the thread is done and leaves the future invalid, so later loads skip this
        // and go straight to the map.
        readAhead_ = reading_.get();
    }
    const auto found = readAhead_.find(locale);
    if (found == readAhead_.end()) {
        return readTable(locale);
    }
    std::optional<TextTable> table = std::move(found->second);
    // The entry holds only a moved-from table now; erasing it keeps that from being handed out.
    readAhead_.erase(found);
    return table;
}

QCoro::Task<void> TranslationRegistry::loadLocale(AppLocale locale) {
    if (tables_.contains(locale) || loading_.contains(locale)) {
        co_return;
    }
    // Marked before the read and cleared only on success, which is what turns a repeated load
    // after a failure into a no-op.
    loading_.insert(locale);
    std::optional<TextTable> table = takeTable(locale);
    if (!table) {
        // Stays marked as loading, so it is not tried again before the next start.
        co_return;
    }
    // Stored before the signals go out, since their receivers look the table up again.
    tables_.insert_or_assign(locale, std::move(*table));
    loading_.remove(locale);
    Q_EMIT tableLoaded(locale);
    if (active_ == locale) {
        Q_EMIT displayChanged();
    }
}

QCoro::Task<void> TranslationRegistry::loadAllLocales() {
    for (const AppLocale locale : allAppLocales()) {
        co_await loadLocale(locale);
    }
}

QCoro::Task<void> TranslationRegistry::activate(AppLocale locale, bool followsSystem) {
    // The previous language stays active during the load, so a switch to a newly loaded language
    // emits the display change once, below. A failed load does not stop the switch: the language
    // becomes active and its lookups read English.
    co_await loadLocale(locale);
    // An unset optional differs from every language, so the first activation counts as a change
    // even when it picks English.
    const bool changed = active_ != locale;
    active_ = locale;
    followsSystem_ = followsSystem;
    if (changed) {
        qCInfo(logTranslations).noquote() << "Active language:" << languageTag(locale);
        Q_EMIT displayChanged();
    }
}

QCoro::Task<void> TranslationRegistry::applyGivenLocale(AppLocale locale) {
    return activate(locale, false);
}

// Not a coroutine itself: the list is matched before the task is created, so the task keeps no
// reference to it.
QCoro::Task<void> TranslationRegistry::applyDeviceLocale(const QStringList& preferredLanguages) {
    return activate(matchPreferredLanguages(preferredLanguages), true);
}

QCoro::Task<void> TranslationRegistry::applyStoredLocale(const QString& tag) {
    return activate(matchLanguageTag(tag), false);
}

AppLocale TranslationRegistry::displayedLocale() const {
    const AppLocale active = activeLocale();
    return tables_.contains(active) ? active : baseAppLocale;
}

QString TranslationRegistry::text(TextKey key, const QStringList& arguments) const {
    const TextKeyInfo& info = textKeyInfo(key);
    // A wrong count is only logged; the text is still filled with what was given.
    if (arguments.size() != info.argumentCount) {
        qCWarning(logTranslations).noquote()
            << "Text" << info.path << "takes" << info.argumentCount << "arguments, given" << arguments.size();
    }
    // The English text that stands in for a missing one is laid out in the shown language's direction
    // too, like everything around it.
    const bool rightToLeft = isRightToLeft(displayedLocale());
    // A size such as "1280×720" would show its figures swapped on a right-to-left line.
    const auto shown = [&](const QString& table) {
        // Filling comes first so that sizes arriving inside arguments are handled too, and the
        // base direction is applied last, to the finished text.
        const QString filled = fillPlaceholders(table, arguments);
        return withBaseDirection(rightToLeft ? withLeftToRightSizes(filled) : filled, rightToLeft);
    };
    const auto active = tables_.find(activeLocale());
    if (active != tables_.end() && !active->second.value(key).isNull()) {
        return shown(active->second.value(key));
    }
    const auto english = tables_.find(baseAppLocale);
    if (english != tables_.end() && !english->second.value(key).isNull()) {
        return shown(english->second.value(key));
    }
    qCWarning(logTranslations).noquote() << "No text for" << info.path;
    // The bare path is returned, without arguments or direction handling.
    return QString(info.path);
}

// Unlike the text lookup this has no English fallback, which would give the wrong language's name.
QString TranslationRegistry::languageName(AppLocale locale) const {
    const auto table = tables_.find(locale);
    return table == tables_.end() ? QString() : table->second.value(TextKey::languageName);
}
