#pragma once

#include <QLoggingCategory>

// The translations' logger.
Q_DECLARE_LOGGING_CATEGORY(logTranslations)
