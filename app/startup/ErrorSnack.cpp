/*
 * Passes each text on as one signal and stores nothing, so a listener that connects later does not
 * get earlier errors.
 */
#include "startup/ErrorSnack.h"

ErrorSnack::ErrorSnack(QObject* parent)
    : QObject(parent) {}

void ErrorSnack::show(const QString& text) {
    Q_EMIT raised(text);
}
