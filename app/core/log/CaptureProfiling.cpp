/*
 * Supplies the switch for capture profiling and the text of process figures that goes with a trace
 * line. The memory figures are read afresh from the proc file system on each call, while the build
 * and raster figures come from the shared running statistics.
 */
#include "core/log/CaptureProfiling.h"

#include "core/Loggers.h"
#include "core/log/RunningStat.h"

#include <QFile>

namespace {

struct ResidentMemory {
    qint64 currentBytes = 0;
    qint64 peakBytes = 0;
};

// The resident set and its high-water mark from /proc/self/status ("VmRSS:   1234 kB").
ResidentMemory residentMemory() {
    ResidentMemory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        qCWarning(logNetwork).noquote()
            << "Could not read the process memory figures:" << status.errorString();
        return memory;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        // "VmRSS:   1234 kB" simplifies to three words and gives 1234 * 1024 = 1263616 bytes;
        // without the unit the number is taken as bytes.
        const qint64 bytes = words[1].toLongLong() * (words.size() > 2 && words[2] == "kB" ? 1024 : 1);
        if (words[0] == "VmRSS:")
            memory.currentBytes = bytes;
        else if (words[0] == "VmHWM:")
            memory.peakBytes = bytes;
    }
    return memory;
}

} // namespace

bool captureProfilingEnabled() {
    static const bool enabled = qgetenv("WEBCAM_CAPTURE_PROFILE") == "1";
    return enabled;
}

QString processMemoryLine() {
    // Leaving here spares the file read when profiling is off.
    if (!captureProfilingEnabled())
        return QString();
    const ResidentMemory memory = residentMemory();
    return QStringLiteral("processRssBytes=%1 processPeakRssBytes=%2 uiBuild=%3 uiRaster=%4")
        .arg(memory.currentBytes)
        .arg(memory.peakBytes)
        .arg(uiBuildStats().toString(), uiRasterStats().toString());
}
