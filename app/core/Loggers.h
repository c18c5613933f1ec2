#pragma once

#include <QLoggingCategory>

// The program's named loggers. Levels map as: FINE = debug, INFO = info, WARNING = warning,
// SEVERE = critical. Each subsystem logs only on the loggers named after it.
Q_DECLARE_LOGGING_CATEGORY(logInit)
Q_DECLARE_LOGGING_CATEGORY(logNetwork)
Q_DECLARE_LOGGING_CATEGORY(logTrayHelper)
Q_DECLARE_LOGGING_CATEGORY(logWindowWatcher)
Q_DECLARE_LOGGING_CATEGORY(logAutoStartHelper)
Q_DECLARE_LOGGING_CATEGORY(logCmdHelper)
Q_DECLARE_LOGGING_CATEGORY(logServer)
Q_DECLARE_LOGGING_CATEGORY(logNearbyDevices)
Q_DECLARE_LOGGING_CATEGORY(logNetworkInfo)
Q_DECLARE_LOGGING_CATEGORY(logMulticast)
Q_DECLARE_LOGGING_CATEGORY(logMdns)
Q_DECLARE_LOGGING_CATEGORY(logWebcamSession)
Q_DECLARE_LOGGING_CATEGORY(logWebcamCodec)
Q_DECLARE_LOGGING_CATEGORY(logArtifactTransfer)
Q_DECLARE_LOGGING_CATEGORY(logArtifactReceive)
Q_DECLARE_LOGGING_CATEGORY(logRecordsProvider)
Q_DECLARE_LOGGING_CATEGORY(logSecurity)
Q_DECLARE_LOGGING_CATEGORY(logHost)
Q_DECLARE_LOGGING_CATEGORY(logCaptureEngine)
Q_DECLARE_LOGGING_CATEGORY(logTranslations)
