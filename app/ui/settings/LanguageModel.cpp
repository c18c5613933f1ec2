/*
 * Backs the language choice: it lists the languages, stores the chosen one and copies a language
 * file out for translators. The stored tag in the settings is the one source for current, subtitle
 * and exportTag, and changes of the settings or the registry are passed on as optionsChanged so
 * that QML reads them again. choose filters the request and hands it to the coroutine apply, which
 * holds busy_ while the change is under way.
 */
#include "ui/settings/LanguageModel.h"

#include "i18n/Translations.h"
#include "ui/Loggers.h"

#include <QPointer>
#include <QSaveFile>

LanguageModel::LanguageModel(SettingsNotifier& settings, SettingsServices& services,
                             TranslationRegistry& registry, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , services_(services)
    , registry_(registry) {
    connect(&settings_, &NotifierBase::changed, this, &LanguageModel::optionsChanged);
    connect(&registry_, &TranslationRegistry::tableLoaded, this, &LanguageModel::optionsChanged);
    connect(&registry_, &TranslationRegistry::displayChanged, this, &LanguageModel::optionsChanged);
}

QVariantList LanguageModel::options() const {
    QVariantList list{QVariantMap{{QStringLiteral("tag"), QString()},
                                  {QStringLiteral("name"), text(TextKey::languageChoiceSystem)}}};
    for (const AppLocale locale : allAppLocales())
        list.append(QVariantMap{{QStringLiteral("tag"), languageTag(locale)},
                                {QStringLiteral("name"), registry_.languageName(locale)}});
    return list;
}

QString LanguageModel::subtitle() const {
    const std::optional<QString>& tag = settings_.state().locale;
    if (!tag)
        return text(TextKey::languageChoiceSystem);
    // A stored tag that matches no known language gives an empty subtitle, not the system entry.
    const std::optional<AppLocale> locale = appLocaleForTag(*tag);
    return locale ? registry_.languageName(*locale) : QString();
}

// Returns without waiting for the tables. Each tableLoaded from the registry emits optionsChanged,
// so the rows are read again as names arrive.
void LanguageModel::loadNames() {
    loadAll();
}

QCoro::Task<void> LanguageModel::loadAll() {
    co_await registry_.loadAllLocales();
}

void LanguageModel::choose(const QString& tag) {
    // current() is empty while the system's language is followed, so choosing the system entry
    // again also stops here.
    if (busy_ || tag == current())
        return;
    if (tag.isEmpty()) {
        apply(std::nullopt);
    } else if (appLocaleForTag(tag)) {
        apply(tag);
    }
}

// The tag is taken by value because the coroutine outlives the call in choose; a reference could
// dangle after the first suspension.
QCoro::Task<void> LanguageModel::apply(std::optional<QString> tag) {
    busy_ = true;
    Q_EMIT busyChanged();
    // The model may be destroyed during the wait. The pointer lives in the coroutine's own frame,
    // so it can still be checked before any member is touched.
    QPointer<LanguageModel> self(this);
    bool done = false;
    try {
        // Stores the choice and switches the texts (to the system's language for none).
        co_await settings_.setLocale(tag);
        done = true;
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Could not change the language:" << error.what();
    }
    if (!self)
        co_return;
    // The tray is set up again after the texts have switched, and chosen follows once busy_ is
    // cleared. After a failure both are skipped.
    if (done)
        services_.initTray();
    busy_ = false;
    Q_EMIT busyChanged();
    if (done)
        Q_EMIT chosen();
}

QString LanguageModel::exportTag() const {
    const std::optional<QString>& tag = settings_.state().locale;
    // An unknown stored tag falls back to English like a missing one, so the result names a known
    // language.
    if (!tag || !appLocaleForTag(*tag))
        return languageTag(AppLocale::en);
    return *tag;
}

QString LanguageModel::suggestedFileName() const {
    // The product name comes marked with the shown language's direction; a file name keeps no marks.
    QString name = text(TextKey::appName);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return name + QStringLiteral(" (") + exportTag() + QStringLiteral(").json");
}

bool LanguageModel::exportTranslation(const QUrl& target) {
    const AppLocale locale = appLocaleForTag(exportTag()).value_or(AppLocale::en);
    QString reason;
    const std::optional<QByteArray> bytes = registry_.readLanguageFile(locale, &reason);
    if (!bytes) {
        qCWarning(logInterface).noquote() << "Cannot read the language file to export:" << reason;
        return false;
    }
    const QString path = target.isLocalFile() ? target.toLocalFile() : QString();
    QSaveFile file(path);
    // The checks run in order and stop at the first failure. An empty path (a target that is not a
    // local file) opens nothing, and a short write skips commit, so QSaveFile drops its temporary
    // file and an existing target keeps its content.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
        !file.commit()) {
        qCWarning(logInterface).noquote()
            << "Could not save the translation file" << path << "-" << file.errorString();
        Q_EMIT errorRaised(text(TextKey::errorTranslationSaveFailed));
        return false;
    }
    return true;
}
