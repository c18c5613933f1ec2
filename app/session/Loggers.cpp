#include "session/Loggers.h"

// Every logger starts with all levels on; the console log's root level filters them.
Q_LOGGING_CATEGORY(logWebcamSession, "WebcamSession", QtDebugMsg)
Q_LOGGING_CATEGORY(logWebcamCodec, "WebcamCodec", QtDebugMsg)
Q_LOGGING_CATEGORY(logCaptureEngine, "CaptureEngine", QtDebugMsg)
