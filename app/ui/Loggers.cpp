/*
 * Defines the category, which lets messages from debug level up through by default.
 */
#include "ui/Loggers.h"

Q_LOGGING_CATEGORY(logInterface, "Interface", QtDebugMsg)
