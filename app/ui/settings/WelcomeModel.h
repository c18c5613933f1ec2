#pragma once

#include "core/PersistenceService.h"
#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"

#include <QObject>
#include <QQmlEngine>

// The welcome tour (the QML singleton Welcome): whether it still covers the home shell, its end, and
// its language picker. The tour is pending when welcome_completed was not set at start-up; ending it
// stores the flag first, so a failed write leaves the tour on screen for another try.
class WelcomeModel : public QObject, public QmlSingleton<WelcomeModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(Welcome)
    QML_SINGLETON
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)
    // The tag the picker shows: the stored language, else the one in effect.
    Q_PROPERTY(QString languageTag READ languageTag NOTIFY languageChanged)

public:
    WelcomeModel(PersistenceService& persistence, SettingsNotifier& settings, QObject* parent = nullptr);

    bool pending() const { return pending_; }
    bool finishing() const { return finishing_; }
    QString languageTag() const;

    // Ends the tour under the home shell's cover; ignored while it runs.
    Q_INVOKABLE void finish();
    // A language picked: switches the texts and stores it.
    Q_INVOKABLE void setLanguage(const QString& tag);
    // The picker shows each language's own name once all tables are loaded.
    Q_INVOKABLE void loadLanguageNames();

Q_SIGNALS:
    void pendingChanged();
    void finishingChanged();
    void languageChanged();

private:
    QCoro::Task<void> changeLanguage(QString tag);

    PersistenceService& persistence_;
    SettingsNotifier& settings_;
    bool pending_;
    bool finishing_ = false;
};
