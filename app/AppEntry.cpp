#include "AppEntry.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"

void runApp(const AppHost& host) {
    const bool verbose =
        host.arguments.contains(QStringLiteral("-v")) || host.arguments.contains(QStringLiteral("--verbose"));
    ConsoleLog::install(verbose);
    qCInfo(logInit) << "Starting";
}
