/*
 * Exposes the registry to QML by turning its two signals into property notifications and its
 * lookups into values QML can hold. It keeps no translation state of its own: each getter asks the
 * registry anew, so a re-read after a signal gives the current answer.
 */
#include "i18n/TranslationProvider.h"

#include "i18n/Loggers.h"

#include <QGuiApplication>

TranslationProvider::TranslationProvider(TranslationRegistry& registry, QObject* parent)
    : QObject(parent)
    , registry_(registry) {
    // Connected ahead of the relay below because Qt calls slots in connection order: the layout
    // direction is already switched when bindings re-read their texts.
    connect(&registry_, &TranslationRegistry::displayChanged, this, &TranslationProvider::followDirection);
    connect(&registry_, &TranslationRegistry::displayChanged, this, &TranslationProvider::changed);
    connect(&registry_, &TranslationRegistry::tableLoaded, this, &TranslationProvider::languagesChanged);
    // No signal announces the language already shown at construction, so the direction is set once
    // by hand.
    followDirection();
}

void TranslationProvider::followDirection() {
    if (qGuiApp) {
        QGuiApplication::setLayoutDirection(rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

TranslationProvider* TranslationProvider::create(QQmlEngine*, QJSEngine*) {
    static auto* provider = new TranslationProvider(TranslationRegistry::instance());
    // Without this an engine could delete the object on its way out, while the static pointer
    // still hands it to the next engine.
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

QString TranslationProvider::languageTag() const {
    return ::languageTag(registry_.displayedLocale());
}

bool TranslationProvider::rightToLeft() const {
    return isRightToLeft(registry_.displayedLocale());
}

QLocale TranslationProvider::locale() const {
    return toUiLocale(registry_.displayedLocale());
}

QVariantList TranslationProvider::languages() const {
    QVariantList list;
    for (const AppLocale locale : allAppLocales()) {
        list.append(QVariantMap{
            {QStringLiteral("tag"), ::languageTag(locale)},
            {QStringLiteral("label"), twoLetterLabel(locale)},
            {QStringLiteral("name"), registry_.languageName(locale)},
        });
    }
    return list;
}

QString TranslationProvider::text(const QString& path, const QVariantList& arguments) const {
    const std::optional<TextKey> key = textKeyForPath(path);
    if (!key) {
        qCWarning(logTranslations).noquote() << "No text key" << path;
        return path;
    }
    QStringList texts;
    texts.reserve(arguments.size());
    for (const QVariant& argument : arguments) {
        texts.append(argument.toString());
    }
    return registry_.text(*key, texts);
}
