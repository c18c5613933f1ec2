/*
 * Takes a snapshot of a process from its /proc folder, compares two snapshots and prints one. A
 * caller takes a base with of(), takes another later and asks within() whether the growth stayed
 * inside an allowance. Fields that could not be read stay at -1 and make the later snapshot fail
 * the comparison.
 */
#include "e2e/controller/ProcessFootprint.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {
// A missing folder gives -1, apart from 0 for an empty one. The System flag is needed because
// descriptor links to sockets and pipes point to no regular file and would otherwise be left out
// of the count.
int entriesIn(const QString& folder) {
    const QDir dir(folder);
    return dir.exists() ? int(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size())
                        : -1;
}
} // namespace

ProcessFootprint ProcessFootprint::of(qint64 pid) {
    ProcessFootprint footprint;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    footprint.threads = entriesIn(proc + QStringLiteral("/task"));
    footprint.descriptors = entriesIn(proc + QStringLiteral("/fd"));
    QFile status(proc + QStringLiteral("/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // The multiline option lets ^ match at the start of the VmRSS line, which is not the first
        // line of the file.
        static const QRegularExpression resident(QStringLiteral("^VmRSS:\\s+(\\d+) kB"),
                                                 QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = resident.match(QString::fromLatin1(status.readAll()));
        // The file counts in units of 1024 bytes: "VmRSS: 2048 kB" becomes 2097152.
        if (match.hasMatch())
            footprint.residentBytes = match.captured(1).toLongLong() * 1024;
    }
    return footprint;
}

// The limit is an allowance on top of the base, not a ceiling: with 20 threads in base and 2 in
// limit, 22 pass and 23 do not.
bool ProcessFootprint::within(const ProcessFootprint& base, const ProcessFootprint& limit) const {
    return threads >= 0 && descriptors >= 0 && residentBytes >= 0 &&
           threads <= base.threads + limit.threads && descriptors <= base.descriptors + limit.descriptors &&
           residentBytes <= base.residentBytes + limit.residentBytes;
}

QString ProcessFootprint::text() const {
    return QStringLiteral("%1 threads, %2 descriptors, %3 MiB")
        .arg(threads)
        .arg(descriptors)
        .arg(double(residentBytes) / (1024.0 * 1024.0), 0, 'f', 1);
}
