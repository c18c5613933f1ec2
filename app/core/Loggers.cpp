#include "core/Loggers.h"

// Every logger starts with all levels on; the console log's root level filters them.
Q_LOGGING_CATEGORY(logInit, "Init", QtDebugMsg)
Q_LOGGING_CATEGORY(logNetwork, "Network", QtDebugMsg)
Q_LOGGING_CATEGORY(logTrayHelper, "TrayHelper", QtDebugMsg)
Q_LOGGING_CATEGORY(logWindowWatcher, "WindowWatcher", QtDebugMsg)
Q_LOGGING_CATEGORY(logAutoStartHelper, "AutoStartHelper", QtDebugMsg)
Q_LOGGING_CATEGORY(logCmdHelper, "CmdHelper", QtDebugMsg)
Q_LOGGING_CATEGORY(logKeepAwake, "KeepAwake", QtDebugMsg)
