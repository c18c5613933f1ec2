#pragma once

#include <QLoggingCategory>

// The desktop integration's own loggers; the window's and the tray's are the core's.
Q_DECLARE_LOGGING_CATEGORY(logSleepHandler)
Q_DECLARE_LOGGING_CATEGORY(logFirewall)
// The desktop's colours: read at start-up and followed while the program runs.
Q_DECLARE_LOGGING_CATEGORY(logDynamicColor)
