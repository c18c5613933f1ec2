#include "startup/ErrorSnack.h"

#include <QQmlEngine>

void ErrorSnack::registerForQml() {
    qmlRegisterSingletonInstance("Vistaro.ErrorSnack", 1, 0, "ErrorSnack", this);
}

void ErrorSnack::show(const QString& text) {
    Q_EMIT raised(text);
}
