#pragma once

#include "core/QmlSingleton.h"

#include <QDate>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>
#include <functional>

// The about screen (the QML singleton About): version, copyright, the maker's pages and the
// libraries the program ships with their licences.
class AboutModel : public QObject, public QmlSingleton<AboutModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(About)
    QML_SINGLETON
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString homepageHost READ homepageHost CONSTANT)
    Q_PROPERTY(QUrl homepage READ homepage CONSTANT)
    Q_PROPERTY(QUrl termsOfUse READ termsOfUse CONSTANT)
    Q_PROPERTY(QUrl privacyPolicy READ privacyPolicy CONSTANT)
    Q_PROPERTY(QUrl guide READ guide CONSTANT)
    Q_PROPERTY(QVariantList libraries READ libraries CONSTANT)

public:
    explicit AboutModel(QString version, std::function<QDate()> today = &QDate::currentDate,
                        QObject* parent = nullptr);

    QString version() const { return version_; }
    QString homepageHost() const { return homepage().host(); }
    QUrl homepage() const;
    QUrl termsOfUse() const;
    QUrl privacyPolicy() const;
    QUrl guide() const;
    // {name, licence (SPDX), url} of every library in the program, by name.
    QVariantList libraries() const;

    // The copyright line with the year of today's date, read at every call.
    Q_INVOKABLE QString copyrightLine() const;
    // The application icon for a display's pixel ratio.
    Q_INVOKABLE static QString appIconFor(double devicePixelRatio);

private:
    QString version_;
    std::function<QDate()> today_;
};
