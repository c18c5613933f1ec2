#include "desktop/AppIcon.h"

#include "core/Loggers.h"

#include <QImageReader>

QIcon appIcon() {
    const QString path = QStringLiteral(":/img/app_icon.svg");
    QIcon icon(path);
    // Without the SVG image plugin the icon is empty: say so, the tray then shows a blank square.
    if (icon.availableSizes().isEmpty() && !QImageReader::supportedImageFormats().contains("svg"))
        qCWarning(logTrayHelper) << "The program's icon cannot be drawn: no SVG support";
    return icon;
}
