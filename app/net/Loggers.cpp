#include "net/Loggers.h"

// Every logger starts with all levels on; the console log's root level filters them.
Q_LOGGING_CATEGORY(logServer, "Server", QtDebugMsg)
Q_LOGGING_CATEGORY(logNearbyDevices, "NearbyDevices", QtDebugMsg)
Q_LOGGING_CATEGORY(logNetworkInfo, "NetworkInfo", QtDebugMsg)
Q_LOGGING_CATEGORY(logMulticast, "Multicast", QtDebugMsg)
Q_LOGGING_CATEGORY(logMdns, "Mdns", QtDebugMsg)
Q_LOGGING_CATEGORY(logSecurity, "Security", QtDebugMsg)
