/*
 * Reads the soft and hard limits as a pair and writes the pair back with only the soft value
 * changed, which needs no privilege because the hard value stays as it is.
 */
#include "startup/DescriptorLimit.h"

#include "core/Loggers.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qCWarning(logInit).noquote() << "Could not read the open file limit:" << std::strerror(errno);
        return;
    }
    if (limit.rlim_cur >= limit.rlim_max)
        return;
    // Kept for the warning, since the next line overwrites the old soft value.
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        qCWarning(logInit).noquote() << QStringLiteral(
                                            "Could not raise the open file limit from %1 to %2: %3")
                                            .arg(qulonglong(before))
                                            .arg(qulonglong(limit.rlim_max))
                                            .arg(QString::fromLocal8Bit(std::strerror(errno)));
}
