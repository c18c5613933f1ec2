#pragma once

#include <QLoggingCategory>

// The screens' own failures (a setting that could not be stored, an action that failed).
Q_DECLARE_LOGGING_CATEGORY(logInterface)
