#pragma once

#include "desktop/TrayMenuItem.h"
#include "desktop/TraySessionStatus.h"

#include <QList>

// The menu in the active language: "Show Vistaro"; with a peer a separator, the status line, "Stop
// recording" while recording and "End session"; then a separator and "Quit". The peer's name is
// shown without control characters.
QList<TrayMenuItem> trayMenuItems(const TraySessionStatus& status);
