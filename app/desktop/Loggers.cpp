/*
 * Defines the desktop loggers, enabled by default from debug level upward.
 */
#include "desktop/Loggers.h"

Q_LOGGING_CATEGORY(logSleepHandler, "SleepHandler", QtDebugMsg)
Q_LOGGING_CATEGORY(logFirewall, "FirewallHelper", QtDebugMsg)
Q_LOGGING_CATEGORY(logDynamicColor, "DynamicColor", QtDebugMsg)
