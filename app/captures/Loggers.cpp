#include "captures/Loggers.h"

// Every logger starts with all levels on; the console log's root level filters them.
Q_LOGGING_CATEGORY(logArtifactTransfer, "ArtifactTransfer", QtDebugMsg)
Q_LOGGING_CATEGORY(logArtifactReceive, "ArtifactReceive", QtDebugMsg)
Q_LOGGING_CATEGORY(logRecordsProvider, "RecordsProvider", QtDebugMsg)
