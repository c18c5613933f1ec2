#pragma once

#include "i18n/TranslationRegistry.h"

#include <QLocale>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

// The translations as QML sees them (the singleton I18n of the module Vistaro.I18n). A binding reads
// its text through the `tr` property, which QML re-reads when the language changes, so every visible
// text follows a switch at once:
//     text: I18n.tr.text("common.cancel")
//     text: I18n.tr.text("notice.pairedWith", [device.alias])
//     LayoutMirroring.enabled: I18n.rightToLeft
// Every text comes with the shown language's direction and its arguments isolated (TextDirection.h),
// so a text element lays it out in the language's direction whatever letter it starts with.
// `languages` lists every language in catalogue order as {tag, label, name}; a name is empty until
// that language's table is loaded.
class TranslationProvider : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(I18n)
    QML_SINGLETON
    Q_PROPERTY(TranslationProvider* tr READ current NOTIFY changed)
    Q_PROPERTY(QString languageTag READ languageTag NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY changed)
    Q_PROPERTY(QLocale locale READ locale NOTIFY changed)
    Q_PROPERTY(QVariantList languages READ languages NOTIFY languagesChanged)
public:
    explicit TranslationProvider(TranslationRegistry& registry, QObject* parent = nullptr);

    // The singleton of every engine: the process-wide provider (over the process-wide registry).
    static TranslationProvider* create(QQmlEngine*, QJSEngine*);

    TranslationProvider* current() { return this; }
    // The tag of the language whose texts are shown.
    QString languageTag() const;
    bool rightToLeft() const;
    // The shown language as a locale of the toolkit, for the root view's controls.
    QLocale locale() const;
    QVariantList languages() const;

    // The text at a path of the language files ("common.cancel"), its placeholders filled with the
    // arguments (texts as they stand, numbers in plain decimal digits).
    Q_INVOKABLE QString text(const QString& path, const QVariantList& arguments = {}) const;

Q_SIGNALS:
    void changed();
    void languagesChanged();

private:
    // The application's layout direction follows the shown language: what Qt lays out by it (a text
    // without letters, dialogs, Qt.application.layoutDirection) then agrees with the mirrored root view.
    void followDirection();

    TranslationRegistry& registry_;
};
