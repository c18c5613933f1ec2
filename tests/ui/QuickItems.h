#pragma once

#include <QMetaObject>
#include <QQuickItem>
#include <QString>

// The first item of that name under `item` that is shown (or any, with `shownOnly` false), popups
// included: they lie in the window's overlay, under its content item.
inline QQuickItem* findItem(QQuickItem* item, const QString& name, bool shownOnly = true) {
    if (item->objectName() == name && (!shownOnly || item->isVisible()))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name, shownOnly))
            return found;
    return nullptr;
}

// Presses a control the way a user's click reaches its handlers; false when there is none.
inline bool clickItem(QQuickItem* control) {
    return control && QMetaObject::invokeMethod(control, "clicked");
}
