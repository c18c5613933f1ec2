#pragma once

#include "i18n/AppLocale.h"
#include "i18n/TextKey.h"
#include "i18n/TextTable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <future>
#include <map>
#include <optional>

// The language tables built so far and the active language. English is built at creation; every
// other table is read when it is first loaded, or ahead of that on a thread of its own, and then kept
// for the life of the registry. The lookup reads the active language's table and falls back to
// English for a key it lacks, and entirely while that table is not in (still loading, or its file
// failed).
class TranslationRegistry : public QObject {
    Q_OBJECT
public:
    // `languageFolder` holds the language files that are not built into the program.
    explicit TranslationRegistry(QString languageFolder, QObject* parent = nullptr);

    // The process-wide registry, created on first use over the installed language folder.
    static TranslationRegistry& instance();

    // Starts reading the tables of these languages, in this order, on a thread of its own; their loads
    // then register what was read, and the first load waits for the reading to end. Once, before any
    // load. A language it does not name is read when it is loaded.
    void startReading(QList<AppLocale> locales);
    // Returns once that reading, if any, has ended.
    void waitForReading();
    // Loads one language's table unless it is loaded or its load is running (or has failed, which is
    // not retried until the next start). A failure is logged and leaves the lookup on English.
    QCoro::Task<void> loadLocale(AppLocale locale);
    // Loads every language in catalogue order, one after another.
    QCoro::Task<void> loadAllLocales();

    QCoro::Task<void> applyGivenLocale(AppLocale locale);
    // Matches the given preferred languages of the system (best first) and follows them.
    QCoro::Task<void> applyDeviceLocale(const QStringList& preferredLanguages);
    QCoro::Task<void> applyStoredLocale(const QString& tag);

    bool isLoaded(AppLocale locale) const { return tables_.contains(locale); }
    // The language made active last; English until the first apply.
    AppLocale activeLocale() const { return active_.value_or(baseAppLocale); }
    bool followsSystem() const { return followsSystem_; }
    // The language whose table the lookup reads: the active one when its table is in, else English.
    AppLocale displayedLocale() const;

    // The text of a key with its placeholders filled in one pass, each argument isolated, and marked
    // with the shown language's direction where its first letter would lay it out the other way.
    QString text(TextKey key, const QStringList& arguments = {}) const;
    // A language's own name as its own table words it; empty while that table is not loaded.
    QString languageName(AppLocale locale) const;

    // A language's file as it ships, byte for byte (the translation export copies it); nothing, with
    // the reason in `error`, when it cannot be read.
    std::optional<QByteArray> readLanguageFile(AppLocale locale, QString* error = nullptr) const;

Q_SIGNALS:
    // The texts to show changed: another language became active or the active one's table came in.
    void displayChanged();
    // A language's table came in (first load or a later replacement).
    void tableLoaded(AppLocale locale);

private:
    // Reads one language's file into its table, logging what is wrong with it. Any thread.
    std::optional<TextTable> readTable(AppLocale locale) const;
    // The table of a language: the one read ahead for it, else one read now.
    std::optional<TextTable> takeTable(AppLocale locale);
    QCoro::Task<void> activate(AppLocale locale, bool followsSystem);

    QString languageFolder_;
    std::map<AppLocale, TextTable> tables_;
    QSet<AppLocale> loading_;
    std::optional<AppLocale> active_;
    bool followsSystem_ = false;
    // After the folder it reads from: a registry that goes waits for its reading first.
    std::future<std::map<AppLocale, std::optional<TextTable>>> reading_;
    std::map<AppLocale, std::optional<TextTable>> readAhead_;
};
