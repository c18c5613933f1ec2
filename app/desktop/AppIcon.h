#pragma once

#include <QIcon>

// The program's icon (tray, window, task bar), drawn from its 256-pixel image at every size asked for.
QIcon appIcon();
