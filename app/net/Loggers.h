#pragma once

#include <QLoggingCategory>

// The network subsystem's named loggers.
Q_DECLARE_LOGGING_CATEGORY(logServer)
Q_DECLARE_LOGGING_CATEGORY(logNearbyDevices)
Q_DECLARE_LOGGING_CATEGORY(logNetworkInfo)
Q_DECLARE_LOGGING_CATEGORY(logMulticast)
Q_DECLARE_LOGGING_CATEGORY(logMdns)
Q_DECLARE_LOGGING_CATEGORY(logSecurity)
