#pragma once

#include <QLoggingCategory>

// The captures subsystem's named loggers: sender, receiver, records store.
Q_DECLARE_LOGGING_CATEGORY(logArtifactTransfer)
Q_DECLARE_LOGGING_CATEGORY(logArtifactReceive)
Q_DECLARE_LOGGING_CATEGORY(logRecordsProvider)
