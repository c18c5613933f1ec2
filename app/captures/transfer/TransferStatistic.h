#pragma once

#include <QString>

// Count, total and largest of a series of measurements.
struct TransferStatistic {
    qint64 count = 0;
    qint64 total = 0;
    qint64 max = 0;

    void add(qint64 value);
    // "{count=..,total=..,max=..}"
    QString text() const;
};
