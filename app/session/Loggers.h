#pragma once

#include <QLoggingCategory>

// The session subsystem's named loggers: the session engine, the preview codec, the capture engine.
Q_DECLARE_LOGGING_CATEGORY(logWebcamSession)
Q_DECLARE_LOGGING_CATEGORY(logWebcamCodec)
Q_DECLARE_LOGGING_CATEGORY(logCaptureEngine)
