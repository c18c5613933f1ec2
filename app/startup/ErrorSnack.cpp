#include "startup/ErrorSnack.h"

#include "core/Loggers.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <memory>

namespace {

// The kit's snack messages are QML; a small caller reaches its singleton from here.
const QByteArray snackCaller = R"(import QtQml
import Vistaro.Kit
QtObject {
    function show(context, text) {
        Kit.showErrorSnackBar(context, text);
    }
}
)";

} // namespace

bool showErrorSnackBar(QQuickView& view, const QString& text) {
    QQuickItem* root = view.rootObject();
    if (!root || !view.engine()) {
        qCWarning(logInit).noquote() << QStringLiteral("No view to show \"%1\" in").arg(text);
        return false;
    }
    QQmlComponent component(view.engine());
    component.setData(snackCaller, QUrl());
    std::unique_ptr<QObject> caller(component.create());
    if (!caller) {
        qCWarning(logInit).noquote()
            << QStringLiteral("Cannot show \"%1\": %2").arg(text, component.errorString());
        return false;
    }
    return QMetaObject::invokeMethod(
        caller.get(), "show", Q_ARG(QVariant, QVariant::fromValue<QObject*>(root)), Q_ARG(QVariant, text));
}
