#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "i18n/TranslationRegistry.h"
#include "ui/settings/SettingsServices.h"

#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>

// The language dialog (the QML singleton LanguageChoice): "System" and the languages by their own
// names, the choice of one, and the export of the chosen language's file for translators.
class LanguageModel : public QObject, public QmlSingleton<LanguageModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(LanguageChoice)
    QML_SINGLETON
    // {tag, name}: "System" with an empty tag, then the languages in catalogue order.
    Q_PROPERTY(QVariantList options READ options NOTIFY optionsChanged)
    // The stored language's tag; empty while the language follows the system.
    Q_PROPERTY(QString current READ current NOTIFY optionsChanged)
    // The settings row's subtitle: the stored language's own name, or "System".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY optionsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    LanguageModel(SettingsNotifier& settings, SettingsServices& services,
                  TranslationRegistry& registry = TranslationRegistry::instance(), QObject* parent = nullptr);

    QVariantList options() const;
    QString current() const { return settings_.state().locale.value_or(QString()); }
    QString subtitle() const;
    bool busy() const { return busy_; }

    // The dialog opened: loads every language's table so that each row can show its own name.
    Q_INVOKABLE void loadNames();
    // A row other than the marked one: stores it, switches the texts and the tray menu, then `chosen`.
    Q_INVOKABLE void choose(const QString& tag);

    // The tag whose file the export copies: the stored language, or English while following the system.
    QString exportTag() const;
    // The product name with the exported language's tag: "Vistaro (de).json".
    Q_INVOKABLE QString suggestedFileName() const;
    // Writes the language file, byte for byte, to the chosen local file (replacing it whole). False,
    // with the error raised, when it could not be written.
    Q_INVOKABLE bool exportTranslation(const QUrl& target);

Q_SIGNALS:
    void optionsChanged();
    void busyChanged();
    void chosen();
    void errorRaised(const QString& text);

private:
    QCoro::Task<void> loadAll();
    QCoro::Task<void> apply(std::optional<QString> tag);

    SettingsNotifier& settings_;
    SettingsServices& services_;
    TranslationRegistry& registry_;
    bool busy_ = false;
};
