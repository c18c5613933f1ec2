#pragma once

#include <QIcon>

// The program's icon, rendered from its SVG at every size asked for (tray, window, task bar).
QIcon appIcon();
