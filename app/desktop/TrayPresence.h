#pragma once

#include "desktop/TrayMenuItem.h"

#include <QList>
#include <QObject>

// One way of showing the program's icon and its menu on the desktop: a StatusNotifier item, or an
// icon embedded in an X11 tray. Taking it down is letting it go.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The menu shows these lines from now on.
    virtual void setMenu(const QList<TrayMenuItem>& items) = 0;

Q_SIGNALS:
    // The icon itself was clicked.
    void clicked();
    // An entry of the menu was chosen.
    void chosen(TrayEntry entry);
};
