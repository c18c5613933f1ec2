#pragma once

#include "core/Container.h"

#include <QObject>
#include <QString>

// Errors for the user that come from outside any screen (a server that could not start). The root
// view hears them (the QML singleton ErrorSnack of the module Vistaro.ErrorSnack) and shows each in
// the kit's snack bar over whatever the window shows.
class ErrorSnack : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes this the QML singleton.
    void registerForQml();

    // Shows the text as an error; with no root view loaded, nothing shows.
    void show(const QString& text);

Q_SIGNALS:
    void raised(const QString& text);
};

inline const Provider<ErrorSnack> errorSnackProvider{
    "errorSnackProvider", [](Container&) { return std::make_shared<ErrorSnack>(); }};
