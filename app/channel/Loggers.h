#pragma once

#include <QLoggingCategory>

// The host program's logger, shared with the method channel that it serves.
Q_DECLARE_LOGGING_CATEGORY(logHost)
