/*
 * Keeps the welcome tour's pending state in step with the stored flag and passes language choices
 * on to the settings. Failed writes are logged here and do not reach QML.
 */
#include "ui/settings/WelcomeModel.h"

#include "core/PreferenceKeys.h"
#include "i18n/Translations.h"
#include "ui/Loggers.h"

#include <QPointer>

WelcomeModel::WelcomeModel(PersistenceService& persistence, SettingsNotifier& settings, QObject* parent)
    : QObject(parent)
    , persistence_(persistence)
    , settings_(settings)
    , pending_(!persistence.preferences().getBool(PreferenceKeys::welcomeCompleted).value_or(false)) {
    // Fires on a change of any setting, so the tag may be announced again with the same value.
    connect(&settings_, &NotifierBase::changed, this, &WelcomeModel::languageChanged);
}

QString WelcomeModel::languageTag() const {
    return settings_.state().locale.value_or(::languageTag(currentAppLocale()));
}

// The signal runs its direct slots at once, so finishing_ is set before it and turns away a nested
// call.
void WelcomeModel::finish() {
    if (finishing_ || !pending_)
        return;
    finishing_ = true;
    Q_EMIT finishingChanged();
    try {
        saveWelcomeCompleted(persistence_);
        pending_ = false;
        Q_EMIT pendingChanged();
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Could not store the end of the welcome tour:" << error.what();
    }
    finishing_ = false;
    Q_EMIT finishingChanged();
}

void WelcomeModel::setLanguage(const QString& tag) {
    changeLanguage(tag);
}

// The tag is taken by value because the coroutine may outlive the caller's string while it waits.
QCoro::Task<void> WelcomeModel::changeLanguage(QString tag) {
    try {
        co_await settings_.setLocale(tag);
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Could not change the language:" << error.what();
    }
}

void WelcomeModel::loadLanguageNames() {
    loadAllLocales();
}
