#include "desktop/AppIcon.h"

#include "core/Loggers.h"

QIcon appIcon() {
    QIcon icon(QStringLiteral(":/img/app_icon.svg"));
    // Without the SVG icon engine nothing can read the file and the icon is empty: say so, the tray then
    // shows a blank square. (Asking for the supported image formats instead would load every image
    // plugin at start.)
    if (icon.isNull())
        qCWarning(logTrayHelper) << "The program's icon cannot be drawn: no SVG support";
    return icon;
}
