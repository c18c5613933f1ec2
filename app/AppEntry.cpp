#include "AppEntry.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"

int runApp(const QStringList& arguments) {
    const bool verbose = arguments.contains(QStringLiteral("-v")) || arguments.contains(QStringLiteral("--verbose"));
    ConsoleLog::install(verbose);
    qCInfo(logInit) << "Starting";
    return 0;
}
