#include "i18n/Loggers.h"

// Every logger starts with all levels on; the console log's root level filters them.
Q_LOGGING_CATEGORY(logTranslations, "Translations", QtDebugMsg)
