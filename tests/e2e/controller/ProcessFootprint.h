#pragma once

#include <QString>
#include <QtGlobal>

// What a running process holds, from /proc: its threads, its open descriptors and its resident
// memory. A process that keeps nothing of the sessions it ended holds the same after the tenth as
// after the third.
struct ProcessFootprint {
    int threads = -1;
    int descriptors = -1;
    qint64 residentBytes = -1;

    // Of the process `pid`; -1 in each field it cannot read.
    static ProcessFootprint of(qint64 pid);

    // Whether this holds at most `limit` more threads, descriptors and bytes than `base`.
    bool within(const ProcessFootprint& base, const ProcessFootprint& limit) const;
    // Threads, descriptors and MiB, for a report line.
    QString text() const;
};
