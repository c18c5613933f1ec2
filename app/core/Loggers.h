#pragma once

#include <QLoggingCategory>

// The application core's named loggers. Levels map as: FINE = debug, INFO = info, WARNING = warning,
// SEVERE = critical. Each subsystem declares its own loggers in its folder's Loggers.h; two of the
// core's are shared by every subsystem: Init for the start-up steps, Network for the network log.
Q_DECLARE_LOGGING_CATEGORY(logInit)
Q_DECLARE_LOGGING_CATEGORY(logNetwork)
Q_DECLARE_LOGGING_CATEGORY(logTrayHelper)
Q_DECLARE_LOGGING_CATEGORY(logWindowWatcher)
Q_DECLARE_LOGGING_CATEGORY(logAutoStartHelper)
Q_DECLARE_LOGGING_CATEGORY(logCmdHelper)
Q_DECLARE_LOGGING_CATEGORY(logKeepAwake)
