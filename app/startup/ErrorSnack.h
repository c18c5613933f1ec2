#pragma once

#include "core/Container.h"
#include "core/QmlSingleton.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

// Errors for the user that come from outside any screen (a server that could not start). The root
// view hears them (the QML singleton ErrorSnack of the module Vistaro.ErrorSnack, once handed over by
// registerForQml) and shows each in the kit's snack bar over whatever the window shows.
class ErrorSnack : public QObject, public QmlSingleton<ErrorSnack> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // No default constructor: QML would make a snack of its own with it instead of asking create().
    explicit ErrorSnack(QObject* parent);

    // Shows the text as an error; with no root view loaded, nothing shows.
    void show(const QString& text);

Q_SIGNALS:
    void raised(const QString& text);
};

inline const Provider<ErrorSnack> errorSnackProvider{
    "errorSnackProvider", [](Container&) { return std::make_shared<ErrorSnack>(nullptr); }};
